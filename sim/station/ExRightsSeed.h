// The ex-rights files the station lays into a program's information directory, as the after-hours
// data would bring them: a few events on days of each share's daily history.
#pragma once
#include <string>

namespace sim {
class CSimStation;
// FhkgSh/FhkgSz .dat and .Idx in dir (ends with a separator); false when a file could not be written
bool SeedExRightsFiles(CSimStation& station, const std::string& dir);
} // namespace sim
