// After-hours blocks of any bytes, imported into a scratch data folder: never read past their end.
#include "charts/core/AfterHoursImport.h"
#include "charts/core/DataFiles.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string root = "/tmp/bv_dlblock_fuzz_" + std::to_string(getpid()) + "/";
    static const bool once = [] {
        InitDataPaths(root, "");
        return true;
    }();
    (void)once;
    CAfterHoursImport imp;
    imp.ImportBlock(data, size);
    if (imp.Result().nItems + imp.Result().nRefused > 32767)
        std::abort();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
