// What the station tells a client about its newer version: the installer's SHA-256 and length, so
// that the client checks the file it downloads before offering it and stops one that runs longer.
#pragma once
#include "sim/station/Station.h"

#include <string>

namespace sim {

// the 32 digest bytes and the file's u32 length when the configured version is newer than the
// client's and the file is readable; empty otherwise
std::string UpgradeDigestTail(const StationConfig& cfg);

} // namespace sim
