// File-system boundary: Windows-style paths of the program map here, whole-file reads,
// and replacement of a stored file by writing a new one and renaming it over the old.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// '\' becomes '/'; a path is used as it is otherwise (relative paths are relative to the program directory).
std::string MapPath(std::string_view winPath);
bool FileExists(std::string_view winPath);
// Reads the whole file; false (and out empty) when it cannot be opened.
bool ReadFileBytes(std::string_view winPath, std::string& out);

// A file read piece by piece from its start straight into the caller's storage, for large files whose
// parts have homes of their own: no whole copy of the file is made first.
class CReadFile {
public:
    explicit CReadFile(std::string_view winPath);
    ~CReadFile();
    CReadFile(const CReadFile&) = delete;
    CReadFile& operator=(const CReadFile&) = delete;
    bool IsOpen() const { return m_nFd >= 0; }
    // the size when it was opened
    std::size_t Size() const { return m_nSize; }
    // The next n bytes; false when the file ends before them (it shrank) or cannot be read.
    bool Read(void* dst, std::size_t n);

private:
    int m_nFd = -1;
    std::size_t m_nSize = 0;
};
// Writes to "<path>.tmp<pid>", flushes, then renames over path: a crash never leaves a half-written file.
// ownerOnly makes the file readable and writable by its owner alone (files that hold secrets).
bool WriteFileAtomic(std::string_view winPath, std::string_view bytes, bool ownerOnly = false);
bool MakeDirs(std::string_view winPath);
bool RemoveFile(std::string_view winPath);
// Makes an existing file owner-only (0600).
bool SetOwnerOnly(std::string_view winPath);
