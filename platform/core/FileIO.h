// File-system boundary: Windows-style paths of the program map here, whole-file reads,
// and replacement of a stored file by writing a new one and renaming it over the old.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// '\' becomes '/'; a path is used as it is otherwise (relative paths are relative to the program directory).
std::string MapPath(std::string_view winPath);
bool FileExists(std::string_view winPath);
// the same path as the Windows file system names it: ASCII letters compared without their case
bool SamePath(std::string_view a, std::string_view b);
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
// Why the last WriteFileAtomic or WriteFilesTogether of this thread failed, in the user's words ("" when
// it did not fail, or for no reason of the file system).
std::string LastWriteFailure();
// the words for an error number of the file system ("" for 0)
std::string WriteFailureReason(int err);
// A failed save as the user is told it: what failed, the file as the system names it, and why
// (the last failed write of this thread).
std::string SaveFailureText(std::string_view what, std::string_view winPath);

// Files of one store whose contents refer to each other (an index and its data) are replaced as one:
// each new file is first written whole as "<file>.new", then a commit file "<first file>.jnl" naming
// every new file with its size and digest is put in place (new file, then rename); that is the moment
// the change counts as made. Only then are the new files renamed over the old ones and the commit file
// removed. The files keep their own formats, so files written without it load as they are. The files
// of one save lie in one folder and share their name before the extension ("TechDraw.idx",
// "TechDraw.dat"); another set is refused (false, nothing written).
struct FileImage {
    std::string strPath;
    std::string strBytes;
};
bool WriteFilesTogether(const std::vector<FileImage>& files);
// What a kill left of a WriteFilesTogether over these files (first file first, as written, in one
// folder) is settled before they are read: a commit file is applied whole or not at all (only when it
// names exactly these files and every one holds what was committed, in its new file or already in
// place); without a sound one the new files are dropped and the old set stands. A refused commit is logged.
void SettleFilesTogether(const std::vector<std::string>& winPaths);

// The program's own files below a folder, by name: each name is a path relative to the folder whose
// parts may hold the wildcards '*' and '?' (ASCII letters compared without case), e.g. "data/*/day/*.day".
// aTogether: the kinds of save written together there (WriteFilesTogether), each its files as their
// reader names them (first file first, relative to the folder, letters in their case), which share one
// name before their extensions: "TechDraw.idx", "TechDraw.dat"; a '*' there stands for any name, the
// same in each ("shase/Base/*.F10", "shase/Base/*.TXT").
struct StoreFiles {
    std::string strDir;
    std::vector<std::string> aNames;
    std::vector<std::vector<std::string>> aTogether;
};
// At start: removes what killed saves of these files left, and nothing else: the temporary files of
// WriteFileAtomic of processes no longer running ("<file>.tmp<pid>") and "<file>.new" files. The commit
// file of a save together is settled first, as its reader would settle it (SettleFilesTogether over that
// save's files alone); a folder holding any other journal of its files (the formula store's, or one the
// program never writes) keeps the journal and the new files. Only the folders the names lead to are
// looked at; links are not followed.
void RemoveInterruptedSaves(const std::vector<StoreFiles>& stores);

// Where the file layer reports what it refused (a commit file that cannot be applied whole); null: nowhere
using FileLogHook = void (*)(const char* text);
extern FileLogHook g_pfnFileLog;

// Test seam: called at each step of a replacement ("write" with half of the bytes written, "rename"
// just before a rename, "renamed" just after, "remove" before a commit file goes), with the path the
// step is about. Null in the program; tests end the process there to stand for a kill.
using FileStepHook = void (*)(const char* step, const std::string& path);
extern FileStepHook g_pfnFileStep;
// renames from over to (replacing it); a step of the test seam below
bool RenameFile(std::string_view fromWinPath, std::string_view toWinPath);
bool MakeDirs(std::string_view winPath);
bool RemoveFile(std::string_view winPath);
// Makes an existing file owner-only (0600).
bool SetOwnerOnly(std::string_view winPath);
