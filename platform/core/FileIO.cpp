#include "platform/core/FileIO.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::string MapPath(std::string_view winPath)
{
    std::string p(winPath);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

bool FileExists(std::string_view winPath)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(MapPath(winPath), ec);
}

bool ReadFileBytes(std::string_view winPath, std::string& out)
{
    out.clear();
    FILE* f = std::fopen(MapPath(winPath).c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        out.clear();
    return ok;
}

bool WriteFileAtomic(std::string_view winPath, std::string_view bytes, bool ownerOnly)
{
    std::string path = MapPath(winPath);
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
    if (fd < 0)
        return false;
    if (ownerOnly)
        ::fchmod(fd, 0600);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

bool MakeDirs(std::string_view winPath)
{
    std::error_code ec;
    std::filesystem::create_directories(MapPath(winPath), ec);
    return !ec;
}

bool RemoveFile(std::string_view winPath) { return ::unlink(MapPath(winPath).c_str()) == 0; }

bool SetOwnerOnly(std::string_view winPath) { return ::chmod(MapPath(winPath).c_str(), 0600) == 0; }
