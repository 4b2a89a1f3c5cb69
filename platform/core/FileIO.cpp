#include "platform/core/FileIO.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
    const int err = errno;
    Step("renamed", to);
    errno = err; // the cause stays the rename's
    return ok;
}

} // namespace

namespace {
thread_local int t_nWriteError = 0;

// the cause of the step that just failed (a short write sets no errno of its own)
int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }
} // namespace

bool WriteFileAtomic(std::string_view winPath, std::string_view bytes, bool ownerOnly)
{
    std::string path = MapPath(winPath);
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    t_nWriteError = 0;
    errno = 0;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
    if (fd < 0) {
        t_nWriteError = ErrnoOr(EIO);
        return false;
    }
    if (ownerOnly)
        ::fchmod(fd, 0600);
    int err = 0;
    auto fail = [&] {
        if (err == 0)
            err = ErrnoOr(EIO);
        return false;
    };
    const std::size_t half = bytes.size() / 2;
    errno = 0;
    bool ok = WriteAll(fd, bytes.data(), half) || fail();
    Step("write", path);
    ok = ok && (WriteAll(fd, bytes.data() + half, bytes.size() - half) || fail());
    if (ok && ::fsync(fd) != 0)
        ok = fail();
    if (::close(fd) != 0)
        ok = fail();
    if (ok && !Rename(tmp, path))
        ok = fail();
    if (!ok) {
        ::unlink(tmp.c_str());
        t_nWriteError = err;
    }
    return ok;
}

std::string WriteFailureReason(int err)
{
    switch (err) {
    case 0:
        return "";
    case ENOENT:
        return "文件夹不存在";
    case ENOTDIR:
        return "路径中有一段不是文件夹";
    case EACCES:
    case EPERM:
        return "没有写入的权限";
    case EROFS:
        return "只读的磁盘";
    case ENOSPC:
    case EDQUOT:
        return "磁盘空间不足";
    case EISDIR:
        return "同名的文件夹已经存在";
    case ENAMETOOLONG:
        return "文件名太长";
    default:
        return "系统错误 " + std::to_string(err) + ": " + std::strerror(err);
    }
}

std::string LastWriteFailure() { return WriteFailureReason(t_nWriteError); }

std::string SaveFailureText(std::string_view what, std::string_view winPath)
{
    std::string text(what);
    text += "\n文件: ";
    text += MapPath(winPath);
    if (const std::string why = LastWriteFailure(); !why.empty())
        text += "\n原因: " + why;
    return text;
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

void Log(const std::string& text)
{
    if (g_pfnFileLog)
        g_pfnFileLog(text.c_str());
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

std::string FolderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string LeafOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

// "TechDraw" of "TechDraw.idx"; empty when the name has no extension
std::string StemOf(const std::string& leaf)
{
    const std::size_t dot = leaf.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : leaf.substr(0, dot);
}

bool EndsWith(const std::string& s, std::string_view tail)
{
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The files a save writes together are one store's: beside each other, one name with different
// extensions, each once. The commit file is named after the first.
bool OneStoresFiles(const std::vector<std::string>& leaves)
{
    if (leaves.empty())
        return false;
    const std::string stem = StemOf(leaves.front());
    if (stem.empty())
        return false;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const std::string& l = leaves[i];
        if (l.find('/') != std::string::npos || StemOf(l) != stem)
            return false;
        for (std::size_t k = 0; k < i; ++k)
            if (SamePath(leaves[k], l))
                return false;
    }
    return true;
}

// the entries of a commit file; false when it is not one of ours, is damaged, or names files that
// are not of the save named by the commit file's own name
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
        out.push_back(std::move(e));
    }
    if (head || out.empty())
        return false;
    std::vector<std::string> leaves;
    for (const CommitEntry& e : out)
        leaves.push_back(e.strLeaf);
    const std::string leaf = LeafOf(jnl);
    return OneStoresFiles(leaves) && leaf == leaves.front() + ".jnl";
}

// Applies a commit file whole or not at all: only when it names exactly the files of the save it lies
// beside (leaves, first file first) and every one is either ready (its new file holds what was
// committed) or already in place (renamed before a kill) are the ready ones renamed. Otherwise nothing
// is renamed and the refusal is logged. The commit file is gone in both cases.
bool FinishCommit(const std::string& jnl, const std::vector<std::string>& leaves)
{
    std::vector<CommitEntry> entries;
    // the entries are each a different file (ReadCommit): as many as the leaves, each one of them, are all
    bool sound = ReadCommit(jnl, entries) && entries.size() == leaves.size();
    for (std::size_t i = 0; sound && i < entries.size(); ++i)
        sound = std::find(leaves.begin(), leaves.end(), entries[i].strLeaf) != leaves.end();
    const std::string dir = FolderOf(jnl);
    std::vector<const CommitEntry*> ready;
    for (std::size_t i = 0; sound && i < entries.size(); ++i) {
        const CommitEntry& e = entries[i];
        const std::string target = dir + e.strLeaf;
        struct stat st {};
        if (::stat((target + ".new").c_str(), &st) == 0) {
            if (!SameContent(target + ".new", e))
                sound = false;
            else
                ready.push_back(&e);
        } else if (!SameContent(target, e)) {
            sound = false;
        }
    }
    if (!sound) {
        Log("未完成的保存被拒绝: " + jnl);
        ::unlink(jnl.c_str());
        return false;
    }
    for (const CommitEntry* e : ready)
        Rename(dir + e->strLeaf + ".new", dir + e->strLeaf);
    Step("remove", jnl);
    ::unlink(jnl.c_str());
    return true;
}

// What a kill left of one save of the files dir + leaves (first file first): its commit file finished
// or dropped, then whatever new files are left (never committed) removed.
void SettleSave(const std::string& dir, const std::vector<std::string>& leaves)
{
    struct stat st {};
    const std::string jnl = dir + leaves.front() + ".jnl";
    if (::stat(jnl.c_str(), &st) == 0)
        FinishCommit(jnl, leaves);
    for (const std::string& leaf : leaves) {
        const std::string fresh = dir + leaf + ".new";
        if (::stat(fresh.c_str(), &st) == 0)
            ::unlink(fresh.c_str());
    }
}

// "<file>.tmp<pid>" of a process that is no longer running (this one's own are never touched); the
// file's name goes to base
bool DeadProcessTemp(const std::string& name, std::string& base)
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
    base = name.substr(0, at);
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// '*' any run of characters, '?' one; ASCII letters without their case unless exactCase
bool NameMatches(std::string_view pattern, std::string_view name, bool exactCase = false)
{
    std::size_t p = 0, n = 0, star = std::string_view::npos, from = 0;
    const auto same = [exactCase](char a, char b) {
        return exactCase ? a == b
                         : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            from = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++from;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<std::string> SplitParts(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t cut = path.find('/', from);
        const std::string part = path.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        if (!part.empty())
            parts.push_back(part);
        if (cut == std::string::npos)
            break;
        from = cut + 1;
    }
    return parts;
}

// The files of the save a commit file named after base was written for, by the leaf patterns of one
// kind of save (first file first, one name before different extensions, as its reader names them):
// empty when base is not such a save's first file.
std::vector<std::string> SaveOf(const std::string& base, const std::vector<std::string>& patterns)
{
    const std::string& first = patterns.front();
    const std::string ext = first.substr(std::min(first.find_last_of('.'), first.size()));
    if (ext.empty() || !EndsWith(base, ext) || !NameMatches(first, base, true))
        return {};
    const std::string stem = base.substr(0, base.size() - ext.size());
    std::vector<std::string> leaves;
    for (const std::string& p : patterns)
        leaves.push_back(stem + p.substr(std::min(p.find_last_of('.'), p.size())));
    return leaves;
}

// Settles one folder: the leftovers of the files whose names match one of leaves; saves: the leaf
// patterns of the kinds of save together written there.
void SweepFolder(const std::string& dir, const std::vector<std::string>& leaves,
                 const std::vector<std::vector<std::string>>& saves)
{
    namespace fs = std::filesystem;
    const auto ours = [&](const std::string& name) {
        return std::any_of(leaves.begin(), leaves.end(), [&](const std::string& l) { return NameMatches(l, name); });
    };
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            names.push_back(it->path().filename().string());
    std::string base;
    for (const std::string& n : names) {
        if (!DeadProcessTemp(n, base))
            continue;
        // the temporary file of a new file or a commit file is named after the store's file too
        if (EndsWith(base, ".new") || EndsWith(base, ".jnl"))
            base.resize(base.size() - 4);
        if (ours(base))
            ::unlink((dir + n).c_str());
    }
    bool otherJournal = false;
    for (const std::string& n : names) {
        if (!EndsWith(n, ".jnl"))
            continue;
        base = n.substr(0, n.size() - 4);
        if (!ours(base))
            continue;
        // the commit file of a save together is settled as the save's reader settles it, and touches
        // that save's files alone; any other journal of the program's (the formula store's) belongs to
        // a store that settles its own, and one the program never writes is left as it is
        std::vector<std::string> save;
        for (std::size_t i = 0; i < saves.size() && save.empty(); ++i)
            save = SaveOf(base, saves[i]);
        if (!save.empty())
            SettleSave(dir, save);
        else
            otherJournal = true;
    }
    // a journal of another kind still needs its new files
    if (otherJournal)
        return;
    for (const std::string& n : names)
        if (EndsWith(n, ".new") && ours(n.substr(0, n.size() - 4)))
            ::unlink((dir + n).c_str());
}

// The folders below root that the folder parts of a name lead to (their names matched by the parts'
// patterns), never through a link.
std::vector<std::string> FoldersOf(const std::string& root, const std::vector<std::string>& parts, bool exactCase)
{
    namespace fs = std::filesystem;
    std::vector<std::string> dirs{root};
    for (const std::string& part : parts) {
        std::vector<std::string> next;
        for (const std::string& d : dirs) {
            std::error_code ec;
            for (fs::directory_iterator it(d.empty() ? "." : d, ec), end; !ec && it != end; it.increment(ec))
                if (!it->is_symlink(ec) && it->is_directory(ec) &&
                    NameMatches(part, it->path().filename().string(), exactCase))
                    next.push_back(d + it->path().filename().string() + "/");
        }
        dirs = std::move(next);
    }
    return dirs;
}

} // namespace

FileLogHook g_pfnFileLog = nullptr;

bool WriteFilesTogether(const std::vector<FileImage>& files)
{
    t_nWriteError = 0;
    if (files.empty())
        return true;
    const std::string jnl = MapPath(files.front().strPath) + ".jnl";
    std::vector<std::string> paths, leaves;
    for (const FileImage& f : files) {
        paths.push_back(f.strPath);
        leaves.push_back(LeafOf(MapPath(f.strPath)));
        if (FolderOf(MapPath(f.strPath)) != FolderOf(jnl))
            return false;
    }
    // only a set the next reader accepts is committed
    if (!OneStoresFiles(leaves))
        return false;
    // an earlier save cut short is settled first, or its commit file would outlive these new files
    SettleFilesTogether(paths);
    std::string commit = std::string(kCommitHead) + "\n";
    bool ok = true;
    for (const FileImage& f : files) {
        const std::string path = MapPath(f.strPath);
        ok = ok && WriteFileAtomic(path + ".new", f.strBytes);
        char line[64];
        std::snprintf(line, sizeof line, "%zu %016llx ", f.strBytes.size(),
                      static_cast<unsigned long long>(Digest(f.strBytes)));
        commit += line + LeafOf(path) + "\n";
    }
    if (!ok || !WriteFileAtomic(jnl, commit)) {
        for (const FileImage& f : files)
            ::unlink((MapPath(f.strPath) + ".new").c_str());
        return false;
    }
    // committed: from here the change stands, whatever happens to the renames (the next reader finishes them)
    for (const FileImage& f : files) {
        const std::string path = MapPath(f.strPath);
        if (!Rename(path + ".new", path)) {
            t_nWriteError = ErrnoOr(EIO);
            return false;
        }
    }
    Step("remove", jnl);
    ::unlink(jnl.c_str());
    return true;
}

void SettleFilesTogether(const std::vector<std::string>& winPaths)
{
    if (winPaths.empty())
        return;
    std::vector<std::string> leaves;
    for (const std::string& p : winPaths)
        leaves.push_back(LeafOf(MapPath(p)));
    // only a sound commit of these very files is finished; any other is dropped whole (it was never
    // complete, being put in place by a rename, or it was not written by this save)
    SettleSave(FolderOf(MapPath(winPaths.front())), leaves);
}

void RemoveInterruptedSaves(const std::vector<StoreFiles>& stores)
{
    namespace fs = std::filesystem;
    // each folder once, with every name its stores keep there and the saves together written there
    struct Folder {
        std::string strDir;
        std::string strKey;
        std::vector<std::string> aLeaves;
        std::vector<std::vector<std::string>> aSaves;
    };
    std::vector<Folder> folders;
    const auto folder = [&](const std::string& dir) -> Folder& {
        std::error_code ec;
        const std::string key = fs::weakly_canonical(dir.empty() ? "." : dir, ec).string();
        for (Folder& f : folders)
            if (f.strKey == key)
                return f;
        folders.push_back({dir, key, {}, {}});
        return folders.back();
    };
    for (const StoreFiles& s : stores) {
        std::string root = MapPath(s.strDir);
        if (!root.empty() && root.back() != '/')
            root += '/';
        for (const std::string& name : s.aNames) {
            std::vector<std::string> parts = SplitParts(MapPath(name));
            if (parts.empty())
                continue;
            const std::string leaf = parts.back();
            parts.pop_back();
            for (const std::string& d : FoldersOf(root, parts, false))
                folder(d).aLeaves.push_back(leaf);
        }
        // a save's files lie in the folder its reader names, spelled as the reader spells them
        for (const std::vector<std::string>& save : s.aTogether) {
            if (save.empty())
                continue;
            std::vector<std::string> parts = SplitParts(MapPath(save.front())), leaves;
            if (parts.empty())
                continue;
            parts.pop_back();
            for (const std::string& name : save) {
                const std::vector<std::string> p = SplitParts(MapPath(name));
                if (!p.empty())
                    leaves.push_back(p.back());
            }
            for (const std::string& d : FoldersOf(root, parts, true)) {
                Folder& f = folder(d);
                f.aSaves.push_back(leaves);
                f.aLeaves.insert(f.aLeaves.end(), leaves.begin(), leaves.end());
            }
        }
    }
    for (const Folder& f : folders)
        SweepFolder(f.strDir.empty() ? "./" : f.strDir, f.aLeaves, f.aSaves);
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
