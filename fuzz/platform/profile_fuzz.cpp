// Settings files come from outside: any bytes must read without a crash, and a write must leave a file
// that reads back the written value and keeps the other sections.
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("bv_profile_fuzz_" + std::to_string(::getpid()) + ".ini")).string();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!WriteFileAtomic(path, bytes))
        return 0;

    std::vector<std::string> sections = GetPrivateProfileSectionNames(path);
    for (const std::string& sec : sections) {
        for (const std::string& key : GetPrivateProfileKeys(sec, path))
            (void)GetPrivateProfileString(sec, key, "", path);
        (void)GetPrivateProfileSection(sec, path);
        (void)GetPrivateProfileInt(sec, "n", 0, path);
    }
    if (sections.empty())
        return 0;

    const std::string& sec = sections.front();
    if (WritePrivateProfileString(sec, "FuzzKey", "value 1", path)) {
        if (GetPrivateProfileString(sec, "FuzzKey", "", path) != "value 1")
            std::abort();
        if (GetPrivateProfileSectionNames(path).size() != sections.size())
            std::abort();
    }
    DeletePrivateProfileKey(sec, "FuzzKey", path);
    DeletePrivateProfileSection(sec, path);
    return 0;
}
