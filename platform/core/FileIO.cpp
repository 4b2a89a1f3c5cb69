#include "platform/core/FileIO.h"

#include <cerrno>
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
    const int fd = ::open(MapPath(winPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // the whole file in one buffer of its size, read straight into it (a file that grows meanwhile
    // is read to its end all the same)
    struct stat st {};
    std::size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    out.resize(size + 1);
    std::size_t got = 0;
    bool ok = true;
    for (;;) {
        if (got == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(ok ? got : 0);
    return ok;
}

CReadFile::CReadFile(std::string_view winPath)
{
    m_nFd = ::open(MapPath(winPath).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (m_nFd >= 0 && ::fstat(m_nFd, &st) == 0 && st.st_size > 0)
        m_nSize = static_cast<std::size_t>(st.st_size);
}

CReadFile::~CReadFile()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

bool CReadFile::Read(void* dst, std::size_t n)
{
    if (m_nFd < 0)
        return false;
    auto* p = static_cast<char*>(dst);
    while (n > 0) {
        const ssize_t got = ::read(m_nFd, p, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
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
