// Files as the program uses them: binary record files (CFile), text lines (CStdioFile) and
// directory scans with wildcards (CFileFind). Windows paths are accepted; '\' maps to '/'.
#pragma once
#include "platform/String.h"
#include "platform/Time.h"
#include "platform/WinTypes.h"

#include <cstdio>
#include <string>
#include <vector>

class CFileException {
public:
    enum Cause { none = 0, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied,
                 invalidFile, removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation,
                 lockViolation, diskFull, endOfFile };
    CFileException() = default;
    CFileException(int cause, int osError, const CString& file) : m_cause(cause), m_lOsError(osError), m_strFileName(file) {}
    // a readable message naming the file
    CString GetErrorMessage() const;
    static int CauseFromErrno(int err);

    int m_cause = none;
    LONG m_lOsError = 0;
    CString m_strFileName;
};

struct CFileStatus {
    CTime m_ctime;
    CTime m_atime;
    CTime m_mtime;
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0; // 0x10 directory, 0x01 read-only
    CString m_szFullName;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };
    static constexpr int hFileNull = -1;

    CFile() = default;
    // opens or throws CFileException (by value)
    CFile(const char* fileName, UINT openFlags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    // bytes read; fewer than asked at the end of the file, 0 on error
    virtual UINT Read(void* buf, UINT count);
    // false when not all bytes could be written (disk full, not open for writing)
    virtual bool Write(const void* buf, UINT count);
    // new position, or -1 when the seek is refused (before the start, not open)
    virtual LONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return static_cast<ULONGLONG>(Seek(0, end)); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual bool SetLength(ULONGLONG newLength);
    virtual void Flush();
    virtual void Close();
    // closes without reporting anything
    virtual void Abort();
    virtual bool IsOpen() const { return m_hFile != hFileNull; }

    CString GetFilePath() const { return m_strFilePath; }
    CString GetFileName() const;

    // quiet: false when it could not be done
    static bool Remove(const char* fileName);
    // refuses to replace an existing file, as a move on Windows does
    static bool Rename(const char* oldName, const char* newName);
    static bool GetStatus(const char* fileName, CFileStatus& status);
    static bool Exists(const char* fileName);

    int m_hFile = hFileNull;

protected:
    CString m_strFilePath;
};

// Text lines over a buffered stream. ReadString takes "\n" and "\r\n" line ends alike.
class CStdioFile : public CFile {
public:
    CStdioFile() = default;
    CStdioFile(const char* fileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr) override;
    UINT Read(void* buf, UINT count) override;
    bool Write(const void* buf, UINT count) override;
    LONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    bool SetLength(ULONGLONG newLength) override;
    void Flush() override;
    void Close() override;
    void Abort() override;
    bool IsOpen() const override { return m_pStream != nullptr; }

    // the next line without its line end; FALSE at the end of the file
    BOOL ReadString(CString& line);
    // up to max-1 bytes of the next line, keeping '\n' (a "\r\n" end becomes "\n"); null at the end
    char* ReadString(char* buf, UINT max);
    bool WriteString(const char* text);

    FILE* m_pStream = nullptr;
};

// Directory scan: FindFile("former\\*.sr"), then FindNextFile() until it returns FALSE; the entry
// found by the call that returned FALSE is still valid. Names match the pattern case-insensitively;
// "." and ".." are not reported.
class CFileFind {
public:
    CFileFind() = default;
    virtual ~CFileFind() = default;

    BOOL FindFile(const char* pattern = nullptr);
    BOOL FindNextFile();
    void Close();

    CString GetFileName() const;
    CString GetFilePath() const;
    CString GetFileTitle() const;
    CString GetRoot() const { return m_strRoot; }
    ULONGLONG GetLength() const;
    BOOL IsDirectory() const;
    BOOL IsDots() const;
    BOOL IsReadOnly() const;
    BOOL GetLastWriteTime(CTime& t) const;

private:
    struct Entry {
        std::string name;
        bool dir = false;
        ULONGLONG size = 0;
        time_t mtime = 0;
        bool readOnly = false;
    };
    const Entry* current() const;
    std::vector<Entry> m_entries;
    int m_nIndex = -1;
    CString m_strRoot; // directory part of the pattern, as given, with its trailing separator
};

// Windows wildcard match ('*', '?'), ASCII letters compared without case; "*.*" matches every name.
bool MatchWildcard(const char* pattern, const char* name);
