/*
 * Provides file classes with CFile-style calls on POSIX. Every name passes through MapPath before
 * the system sees it. Opening maps the CFile mode flags onto open() flags, and any errno becomes a
 * CFileException cause. CFile works on a raw descriptor, with loops that retry interrupted reads
 * and writes. CStdioFile wraps that same descriptor in a stdio stream, and its Close releases
 * both. CFileFind reads the whole matching directory listing in FindFile, sorts it by name, and
 * then steps through it by index. MatchWildcard matches * and ? with ASCII-only case folding.
 */
#include "platform/File.h"

#include "platform/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only ASCII letters fold, so other bytes, such as those of multibyte names, must match exactly.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// modeReadWrite wins over modeWrite. modeCreate truncates unless modeNoTruncate is given, and
// without modeCreate a missing file fails. Example: modeCreate|modeWrite gives
// O_CLOEXEC|O_WRONLY|O_CREAT|O_TRUNC.
int openFlagsFor(UINT flags, bool appendStream)
{
    int f = O_CLOEXEC;
    if (flags & CFile::modeReadWrite)
        f |= O_RDWR;
    else if (flags & CFile::modeWrite)
        f |= O_WRONLY;
    else
        f |= O_RDONLY;
    if (flags & CFile::modeCreate) {
        f |= O_CREAT;
        if (!(flags & CFile::modeNoTruncate))
            f |= O_TRUNC;
    }
    if (appendStream)
        f |= O_APPEND;
    return f;
}

// opens the descriptor; a directory is refused as a file would be on Windows
int openFd(const char* fileName, UINT flags, bool appendStream, int& err)
{
    err = 0;
    // A null or empty name is reported as ENOENT without calling open.
    if (!fileName || !*fileName) {
        err = ENOENT;
        return -1;
    }
    std::string path = MapPath(fileName);
    // The 0644 mode only matters when O_CREAT actually creates the file.
    int fd = ::open(path.c_str(), openFlagsFor(flags, appendStream), 0644);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st{};
    // POSIX lets a directory be opened read-only, so fstat catches it. The EISDIR given back maps
    // to accessDenied.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        err = EISDIR;
        return -1;
    }
    return fd;
}

void fillError(CFileException* error, int err, const char* fileName)
{
    if (!error)
        return;
    error->m_cause = CFileException::CauseFromErrno(err);
    error->m_lOsError = err;
    error->m_strFileName = fileName ? fileName : "";
}

} // namespace

// Any errno not listed becomes genericException.
int CFileException::CauseFromErrno(int err)
{
    switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return accessDenied;
    case ENOSPC: return diskFull;
    case EIO: return hardIO;
    case EINVAL: return badSeek;
    default: return genericException;
    }
}

CString CFileException::GetErrorMessage() const
{
    CString s;
    // A zero OS error, which has no system text, is shown as "file error".
    s.Format("%s: %s", m_strFileName.c_str(), m_lOsError ? std::strerror(m_lOsError) : "file error");
    return s;
}

// Failure to open is thrown as a CFileException by value.
CFile::CFile(const char* fileName, UINT openFlags)
{
    CFileException e;
    if (!Open(fileName, openFlags, &e))
        throw e;
}

CFile::~CFile()
{
    if (m_hFile != hFileNull)
        ::close(m_hFile);
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    // Any descriptor already open is closed first, so reopening releases the old file.
    Close();
    int err = 0;
    int fd = openFd(fileName, openFlags, false, err);
    if (fd < 0) {
        fillError(error, err, fileName);
        return FALSE;
    }
    m_hFile = fd;
    // The name is kept as given, not mapped, so GetFileName must split on either separator.
    m_strFilePath = fileName;
    return TRUE;
}

UINT CFile::Read(void* buf, UINT count)
{
    if (m_hFile == hFileNull || !buf)
        return 0;
    char* p = static_cast<char*>(buf);
    UINT done = 0;
    // Reads until count bytes arrive, end of file or an error, retrying EINTR. Example: count 100,
    // one read of 60 and then 0 gives back 60.
    while (done < count) {
        ssize_t n = ::read(m_hFile, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

bool CFile::Write(const void* buf, UINT count)
{
    // A null buffer is accepted only with count 0, which writes nothing and succeeds.
    if (m_hFile == hFileNull || (!buf && count))
        return false;
    const char* p = static_cast<const char*>(buf);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::write(m_hFile, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A failed or zero-byte write fails the whole call, and the bytes already written are not
        // reported.
        if (n <= 0)
            return false;
        done += static_cast<UINT>(n);
    }
    return true;
}

LONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    if (m_hFile == hFileNull)
        return -1;
    // Any other value of from seeks from the start.
    int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
    off_t r = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<LONGLONG>(r);
}

ULONGLONG CFile::GetPosition() const
{
    if (m_hFile == hFileNull)
        return 0;
    off_t r = ::lseek(m_hFile, 0, SEEK_CUR);
    // An lseek failure reports position 0.
    return r < 0 ? 0 : static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetLength() const
{
    struct stat st{};
    if (m_hFile == hFileNull || ::fstat(m_hFile, &st) != 0)
        return 0;
    return static_cast<ULONGLONG>(st.st_size);
}

bool CFile::SetLength(ULONGLONG newLength)
{
    return m_hFile != hFileNull && ::ftruncate(m_hFile, static_cast<off_t>(newLength)) == 0;
}

void CFile::Flush()
{
    // fdatasync pushes the file's data to the disk before returning.
    if (m_hFile != hFileNull)
        ::fdatasync(m_hFile);
}

void CFile::Close()
{
    if (m_hFile != hFileNull)
        ::close(m_hFile);
    m_hFile = hFileNull;
}

void CFile::Abort() { Close(); }

CString CFile::GetFileName() const
{
    int cut = std::max(m_strFilePath.ReverseFind('\\'), m_strFilePath.ReverseFind('/'));
    return m_strFilePath.Mid(cut + 1);
}

bool CFile::Remove(const char* fileName)
{
    return fileName && ::unlink(MapPath(fileName).c_str()) == 0;
}

bool CFile::Rename(const char* oldName, const char* newName)
{
    if (!oldName || !newName)
        return false;
    std::string from = MapPath(oldName), to = MapPath(newName);
    // RENAME_NOREPLACE fails when the target exists, so Rename never overwrites.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only "flag not supported" errors fall back; other failures, such as an existing target, end
    // here.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // file systems without no-replace renames
    struct stat st{};
    // lstat also counts a dangling link as an existing target, so the fallback refuses it too.
    if (::lstat(to.c_str(), &st) == 0)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool CFile::GetStatus(const char* fileName, CFileStatus& status)
{
    if (!fileName)
        return false;
    std::string path = MapPath(fileName);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    status.m_ctime = CTime(st.st_ctime);
    status.m_atime = CTime(st.st_atime);
    status.m_mtime = CTime(st.st_mtime);
    status.m_size = static_cast<ULONGLONG>(st.st_size);
    // Windows attribute bits: 0x10 for a directory, 0x01 when this process cannot write the file.
    status.m_attribute = static_cast<BYTE>((S_ISDIR(st.st_mode) ? 0x10 : 0) | (::access(path.c_str(), W_OK) != 0 ? 0x01 : 0));
    std::error_code ec;
    // If absolute fails, ec is set and the full name comes back empty.
    status.m_szFullName = std::filesystem::absolute(path, ec).string();
    return true;
}

// Also true for directories and any other existing path.
bool CFile::Exists(const char* fileName) { return fileName && ::access(MapPath(fileName).c_str(), F_OK) == 0; }

// ---- CStdioFile

CStdioFile::CStdioFile(const char* fileName, UINT openFlags)
{
    CFileException e;
    if (!Open(fileName, openFlags, &e))
        throw e;
}

CStdioFile::~CStdioFile() { Close(); }

BOOL CStdioFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    Close();
    bool create = openFlags & modeCreate;
    bool writes = openFlags & (modeWrite | modeReadWrite);
    // a text log opened without truncation, or for writing without create, is appended to
    bool append = writes && (create ? (openFlags & modeNoTruncate) != 0 : !(openFlags & modeReadWrite));
    int err = 0;
    int fd = openFd(fileName, openFlags, append, err);
    if (fd < 0) {
        fillError(error, err, fileName);
        return FALSE;
    }
    // fdopen never truncates, so "wb" relies on O_TRUNC from openFd. The mode's access has to
    // agree with the descriptor's flags.
    const char* mode = (openFlags & modeReadWrite) ? (append ? "a+b" : "r+b") : (writes ? (append ? "ab" : "wb") : "rb");
    m_pStream = ::fdopen(fd, mode);
    if (!m_pStream) {
        // errno is saved before close can change it.
        int e = errno;
        ::close(fd);
        fillError(error, e, fileName);
        return FALSE;
    }
    // Setting m_hFile lets the base class's descriptor calls, GetLength and SetLength, work on
    // this stream.
    m_hFile = fd;
    m_strFilePath = fileName;
    return TRUE;
}

UINT CStdioFile::Read(void* buf, UINT count)
{
    if (!m_pStream || !buf)
        return 0;
    return static_cast<UINT>(std::fread(buf, 1, count, m_pStream));
}

bool CStdioFile::Write(const void* buf, UINT count)
{
    if (!m_pStream || (!buf && count))
        return false;
    return std::fwrite(buf, 1, count, m_pStream) == count;
}

LONGLONG CStdioFile::Seek(LONGLONG offset, UINT from)
{
    if (!m_pStream)
        return -1;
    int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
    if (::fseeko(m_pStream, static_cast<off_t>(offset), whence) != 0)
        return -1;
    return static_cast<LONGLONG>(::ftello(m_pStream));
}

ULONGLONG CStdioFile::GetPosition() const
{
    if (!m_pStream)
        return 0;
    off_t r = ::ftello(m_pStream);
    return r < 0 ? 0 : static_cast<ULONGLONG>(r);
}

ULONGLONG CStdioFile::GetLength() const
{
    if (!m_pStream)
        return 0;
    // Buffered writes are flushed first so fstat counts them. For example, 10 bytes written but
    // still buffered would otherwise be missing from the length.
    std::fflush(m_pStream);
    return CFile::GetLength();
}

bool CStdioFile::SetLength(ULONGLONG newLength)
{
    if (!m_pStream)
        return false;
    // The stream is flushed before truncating, so buffered bytes cannot be written past the new
    // length afterwards.
    std::fflush(m_pStream);
    return CFile::SetLength(newLength);
}

void CStdioFile::Flush()
{
    if (m_pStream)
        std::fflush(m_pStream);
}

void CStdioFile::Close()
{
    if (m_pStream)
        std::fclose(m_pStream); // closes m_hFile too
    m_pStream = nullptr;
    // Both handles are cleared, so neither ~CFile nor a later Close touches the descriptor fclose
    // already closed.
    m_hFile = hFileNull;
}

void CStdioFile::Abort() { Close(); }

BOOL CStdioFile::ReadString(CString& line)
{
    line.Empty();
    if (!m_pStream)
        return FALSE;
    char* buf = nullptr;
    std::size_t cap = 0;
    // getline allocates the buffer, which is freed on both paths. A final line with no newline is
    // still returned, and end of file gives FALSE.
    ssize_t n = ::getline(&buf, &cap, m_pStream);
    if (n < 0) {
        std::free(buf);
        return FALSE;
    }
    std::size_t len = static_cast<std::size_t>(n);
    // Strips "\n" and then "\r", so "abc\r\n" and "abc\n" both give "abc".
    if (len && buf[len - 1] == '\n')
        --len;
    if (len && buf[len - 1] == '\r')
        --len;
    line = CString(std::string(buf, len));
    std::free(buf);
    return TRUE;
}

char* CStdioFile::ReadString(char* buf, UINT max)
{
    if (!m_pStream || !buf || max == 0)
        return nullptr;
    // The limit is capped to int. A line longer than max-1 is split, and its rest comes on the
    // next call.
    if (!std::fgets(buf, static_cast<int>(std::min<UINT>(max, 0x7FFFFFFF)), m_pStream))
        return nullptr;
    std::size_t len = std::strlen(buf);
    // CRLF becomes a single "\n" in place, so "ab\r\n" reads as "ab\n".
    if (len >= 2 && buf[len - 2] == '\r' && buf[len - 1] == '\n') {
        buf[len - 2] = '\n';
        buf[len - 1] = '\0';
    }
    return buf;
}

bool CStdioFile::WriteString(const char* text)
{
    if (!m_pStream || !text)
        return false;
    // No newline is added: the caller supplies it.
    return std::fputs(text, m_pStream) >= 0;
}

// ---- CFileFind

bool MatchWildcard(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    // "*.*" and "*" match every name, even names without a dot.
    if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0)
        return true;
    const char* p = pattern;
    const char* n = name;
    const char* starP = nullptr;
    const char* starN = nullptr;
    // On a mismatch the last star takes one more character and the match goes on from there.
    // Example, "a*c" against "abc": 'a' matches; the star marks 'b'; 'c' does not match 'b', so
    // the star takes 'b' and 'c' matches 'c', giving true.
    while (*n) {
        if (*p == '*') {
            starP = ++p;
            starN = n;
        } else if (*p && (*p == '?' || foldAscii(*p) == foldAscii(*n))) {
            ++p;
            ++n;
        } else if (starP) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (*p == '*')
        ++p;
    return *p == '\0';
}

BOOL CFileFind::FindFile(const char* pattern)
{
    Close();
    // A null or empty pattern lists the whole current directory.
    std::string pat = pattern && *pattern ? pattern : "*.*";
    std::size_t cut = pat.find_last_of("\\/");
    std::string root = cut == std::string::npos ? std::string() : pat.substr(0, cut + 1);
    std::string namePat = cut == std::string::npos ? pat : pat.substr(cut + 1);
    m_strRoot = root;
    // m_strRoot keeps the directory part unmapped, so GetFilePath gives back the root as it was
    // passed, followed by the entry's name.
    std::string dir = root.empty() ? std::string(".") : MapPath(root);
    // Without wildcards the name must match whole, ignoring case.
    bool wild = namePat.find_first_of("*?") != std::string::npos;
    std::error_code ec;
    // directory_iterator never yields "." or "..". A listing error stops the loop and keeps what
    // was already found.
    for (std::filesystem::directory_iterator it(dir, ec), endIt; !ec && it != endIt; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (wild ? !MatchWildcard(namePat.c_str(), name.c_str()) : CString(name).CompareNoCase(namePat.c_str()) != 0)
            continue;
        Entry e;
        e.name = name;
        struct stat st{};
        std::string full = (std::filesystem::path(dir) / name).string();
        // If stat fails, the entry keeps its default fields.
        if (::stat(full.c_str(), &st) == 0) {
            e.dir = S_ISDIR(st.st_mode);
            e.size = static_cast<ULONGLONG>(st.st_size);
            e.mtime = st.st_mtime;
            e.readOnly = ::access(full.c_str(), W_OK) != 0;
        }
        m_entries.push_back(std::move(e));
    }
    // Sorting by byte order gives the same order on every call.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // Only reports whether anything matched. The index stays at -1, so FindNextFile must be called
    // before any getter.
    return m_entries.empty() ? FALSE : TRUE;
}

BOOL CFileFind::FindNextFile()
{
    // Returns TRUE while entries remain after the new current one. Moving onto the last entry
    // returns FALSE, but that entry is still current. Example with 3 entries: -1→0 TRUE, 0→1 TRUE,
    // 1→2 FALSE, then FALSE without moving. With 1 entry, the first call selects it and returns
    // FALSE.
    if (m_nIndex + 1 >= static_cast<int>(m_entries.size()))
        return FALSE;
    ++m_nIndex;
    return m_nIndex + 1 < static_cast<int>(m_entries.size()) ? TRUE : FALSE;
}

void CFileFind::Close()
{
    m_entries.clear();
    m_nIndex = -1;
    m_strRoot.Empty();
}

// Null before the first FindNextFile or after Close, so every getter then gives its empty value.
const CFileFind::Entry* CFileFind::current() const
{
    if (m_nIndex < 0 || m_nIndex >= static_cast<int>(m_entries.size()))
        return nullptr;
    return &m_entries[static_cast<std::size_t>(m_nIndex)];
}

CString CFileFind::GetFileName() const
{
    const Entry* e = current();
    return e ? CString(e->name) : CString();
}

CString CFileFind::GetFilePath() const
{
    const Entry* e = current();
    return e ? m_strRoot + e->name : CString();
}

CString CFileFind::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // dot > 0 keeps a name with a leading dot, such as ".cfg", whole. "a.b.txt" gives "a.b".
    return dot > 0 ? name.Left(dot) : name;
}

ULONGLONG CFileFind::GetLength() const
{
    const Entry* e = current();
    return e ? e->size : 0;
}

BOOL CFileFind::IsDirectory() const
{
    const Entry* e = current();
    return e && e->dir ? TRUE : FALSE;
}

BOOL CFileFind::IsDots() const
{
    const Entry* e = current();
    return e && (e->name == "." || e->name == "..") ? TRUE : FALSE;
}

BOOL CFileFind::IsReadOnly() const
{
    const Entry* e = current();
    return e && e->readOnly ? TRUE : FALSE;
}

BOOL CFileFind::GetLastWriteTime(CTime& t) const
{
    const Entry* e = current();
    if (!e)
        return FALSE;
    t = CTime(e->mtime);
    return TRUE;
}
