// The station's after-hours transfer: one 0xDFFF request with its selection blocks is answered by a
// stream of 0xDFFF packets (start, total, content pieces holding the chosen securities' bars and texts
// in the download-block layout, end), written out in slices so that the client sees pieces arrive.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

namespace sim {

class CSimStation;

// the packets of the stream for a request (nothing for a request the station cannot read)
std::vector<std::string> BuildAfterHoursStream(CSimStation& station, const std::string& request);

// content pieces are cut at about this many bytes
constexpr std::size_t kTransferPieceBytes = 48 * 1024;

} // namespace sim
