#include "platform/core/FileIO.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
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

FileStepHook g_pfnFileStep = nullptr;

namespace {

void Step(const char* step, const std::string& path)
{
    if (g_pfnFileStep)
        g_pfnFileStep(step, path);
}

bool WriteAll(int fd, const char* p, std::size_t left)
{
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    return true;
}

bool Rename(const std::string& from, const std::string& to)
{
    Step("rename", to);
    const bool ok = std::rename(from.c_str(), to.c_str()) == 0;
    Step("renamed", to);
    return ok;
}

} // namespace

bool WriteFileAtomic(std::string_view winPath, std::string_view bytes, bool ownerOnly)
{
    std::string path = MapPath(winPath);
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
    if (fd < 0)
        return false;
    if (ownerOnly)
        ::fchmod(fd, 0600);
    const std::size_t half = bytes.size() / 2;
    bool ok = WriteAll(fd, bytes.data(), half);
    Step("write", path);
    ok = ok && WriteAll(fd, bytes.data() + half, bytes.size() - half);
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && !Rename(tmp, path))
        ok = false;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

namespace {

constexpr const char* kCommitHead = "BVFILES 1";

std::uint64_t Digest(std::string_view bytes)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

struct CommitEntry {
    std::size_t nSize = 0;
    std::uint64_t nDigest = 0;
    std::string strLeaf;
};

bool SameContent(const std::string& path, const CommitEntry& e)
{
    std::string bytes;
    return ReadFileBytes(path, bytes) && bytes.size() == e.nSize && Digest(bytes) == e.nDigest;
}

// the entries of a commit file; false when it is not one of ours or is damaged
bool ReadCommit(const std::string& jnl, std::vector<CommitEntry>& out)
{
    std::string text;
    if (!ReadFileBytes(jnl, text))
        return false;
    std::size_t pos = 0;
    bool head = true;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            return false;
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (head) {
            if (line != kCommitHead)
                return false;
            head = false;
            continue;
        }
        CommitEntry e;
        unsigned long long size = 0, digest = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%llu %llx %n", &size, &digest, &used) < 2 || used <= 0)
            return false;
        e.nSize = static_cast<std::size_t>(size);
        e.nDigest = digest;
        e.strLeaf = line.substr(static_cast<std::size_t>(used));
        // only files beside the commit file
        if (e.strLeaf.empty() || e.strLeaf.find('/') != std::string::npos || e.strLeaf == "." || e.strLeaf == "..")
            return false;
        out.push_back(std::move(e));
    }
    return !head && !out.empty();
}

std::string FolderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Finishes the renames a commit file names (a file already renamed holds what was committed) and
// removes it. false, touching nothing, when it is no sound commit file of ours.
bool FinishCommit(const std::string& jnl)
{
    std::vector<CommitEntry> entries;
    if (!ReadCommit(jnl, entries))
        return false;
    const std::string dir = FolderOf(jnl);
    for (const CommitEntry& e : entries) {
        const std::string target = dir + e.strLeaf;
        if (SameContent(target + ".new", e))
            Rename(target + ".new", target);
    }
    Step("remove", jnl);
    ::unlink(jnl.c_str());
    return true;
}

bool EndsWith(const std::string& s, std::string_view tail)
{
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "<file>.tmp<pid>" of a process that is no longer running (this one's own are never touched)
bool DeadProcessTemp(const std::string& name)
{
    const std::size_t at = name.rfind(".tmp");
    if (at == std::string::npos || at == 0 || at + 4 == name.size() || name.size() - at > 14)
        return false;
    for (std::size_t i = at + 4; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    const long pid = std::stol(name.substr(at + 4));
    if (pid <= 0 || pid == ::getpid())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

bool WriteFilesTogether(const std::vector<FileImage>& files)
{
    if (files.empty())
        return true;
    const std::string jnl = MapPath(files.front().strPath) + ".jnl";
    // an earlier save cut short is settled first, or its commit file would outlive these new files
    std::vector<std::string> paths;
    for (const FileImage& f : files)
        paths.push_back(f.strPath);
    SettleFilesTogether(paths);
    std::string commit = std::string(kCommitHead) + "\n";
    bool ok = true;
    for (const FileImage& f : files) {
        const std::string path = MapPath(f.strPath);
        ok = ok && FolderOf(path) == FolderOf(jnl) && WriteFileAtomic(path + ".new", f.strBytes);
        char line[64];
        std::snprintf(line, sizeof line, "%zu %016llx ", f.strBytes.size(),
                      static_cast<unsigned long long>(Digest(f.strBytes)));
        commit += line + path.substr(FolderOf(path).size()) + "\n";
    }
    if (!ok || !WriteFileAtomic(jnl, commit)) {
        for (const FileImage& f : files)
            ::unlink((MapPath(f.strPath) + ".new").c_str());
        return false;
    }
    // committed: from here the change stands, whatever happens to the renames (the next reader finishes them)
    for (const FileImage& f : files) {
        const std::string path = MapPath(f.strPath);
        if (!Rename(path + ".new", path))
            return false;
    }
    Step("remove", jnl);
    ::unlink(jnl.c_str());
    return true;
}

void SettleFilesTogether(const std::vector<std::string>& winPaths)
{
    if (winPaths.empty())
        return;
    const std::string jnl = MapPath(winPaths.front()) + ".jnl";
    struct stat st {};
    // a damaged one was never complete (it is put in place by a rename): nothing was committed
    if (::stat(jnl.c_str(), &st) == 0 && !FinishCommit(jnl))
        ::unlink(jnl.c_str());
    // what is left is either finished or never committed
    for (const std::string& p : winPaths) {
        const std::string fresh = MapPath(p) + ".new";
        if (::stat(fresh.c_str(), &st) == 0)
            ::unlink(fresh.c_str());
    }
}

void RemoveInterruptedSaves(const std::vector<std::string>& winDirs)
{
    namespace fs = std::filesystem;
    std::vector<std::string> roots;
    for (const std::string& d : winDirs) {
        std::string r = MapPath(d);
        if (r.empty())
            continue;
        if (r.back() != '/')
            r += '/';
        roots.push_back(std::move(r));
    }
    std::sort(roots.begin(), roots.end());
    std::vector<std::string> folders;
    for (const std::string& r : roots) {
        // a folder inside one already walked is not walked again
        if (std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return r.rfind(f, 0) == 0; }))
            continue;
        folders.push_back(r);
    }
    for (const std::string& root : folders) {
        std::error_code ec;
        std::vector<std::string> dirs{root};
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                dirs.push_back(it->path().string() + "/");
        for (const std::string& dir : dirs) {
            std::vector<std::string> names, journals;
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec))
                    names.push_back(it->path().filename().string());
            for (const std::string& n : names)
                if (DeadProcessTemp(n))
                    ::unlink((dir + n).c_str());
            for (const std::string& n : names)
                if (EndsWith(n, ".jnl") && !FinishCommit(dir + n))
                    journals.push_back(n);
            // a journal of another kind (the formula store's) still needs its new files
            if (!journals.empty())
                continue;
            for (const std::string& n : names)
                if (EndsWith(n, ".new"))
                    ::unlink((dir + n).c_str());
        }
    }
}

bool RenameFile(std::string_view fromWinPath, std::string_view toWinPath)
{
    return Rename(MapPath(fromWinPath), MapPath(toWinPath));
}

bool MakeDirs(std::string_view winPath)
{
    std::error_code ec;
    std::filesystem::create_directories(MapPath(winPath), ec);
    return !ec;
}

bool RemoveFile(std::string_view winPath) { return ::unlink(MapPath(winPath).c_str()) == 0; }

bool SetOwnerOnly(std::string_view winPath) { return ::chmod(MapPath(winPath).c_str(), 0600) == 0; }

bool SamePath(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}
