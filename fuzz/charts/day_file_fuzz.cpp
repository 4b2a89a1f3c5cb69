// Day files as found on disk: loaded, repaired and merged with an answer, then written back; a
// file of any bytes never makes the cache read or write past its buffer.
#include "charts/core/KLineCore.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const std::string path = "/tmp/bv_day_fuzz_" + std::to_string(getpid()) + ".day";
    const BYTE market = (data[0] & 1) ? 0x30 : 0x11;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    LongHis his;
    int missing = LoadLocalHis(path, market, (data[0] & 2) ? 3600 : 0, 1000, 1'800'000'000, his, nullptr);
    if (missing > 500 || (missing > 0 && static_cast<long long>(his.aBuf.size()) < his.nLongHisCnt))
        std::abort();
    if (missing > 0) {
        Bar b{1'799'990'000, 10, 12, 9, 11, 100, 5};
        MergeLongHis(his, &b, 1, market >= 48 ? 1 : 0);
        if (his.nLocalRecCnt > his.nLongHisCnt || his.nLongHisCnt > static_cast<int>(his.aBuf.size()))
            std::abort();
        WriteLocalHis(path, market, 0, his.aBuf.data(), his.nLocalRecCnt, his.nLongHisCnt);
        std::vector<Bar> w = BuildWeekMonthBars(his.aBuf.data(), his.nLongHisCnt, 0xB0, market >= 48 ? 1 : 0);
        if (w.size() > static_cast<std::size_t>(his.nLongHisCnt))
            std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
