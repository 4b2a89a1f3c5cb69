// The after-hours import: the frame stores each downloaded piece whole as a numbered .tmp file
// (WriteWholeFile) and, when the transfer ends, ImportAfterHoursFiles merges them all into the local data
// files (DataFiles.h) and deletes each file once its block is fully imported.
//
// Runs on the GUI thread from start to end. Progress goes synchronously (SendMessage) to the progress
// window as WM_IMPORT_PROGRESS: wParam = the block's content kind (its type word without bit 15) on the
// first message of a block and 0 on the others, lParam = the address of a DLPROGRESS valid during the call. Between items the waiting
// messages run (PumpWaitingMessages); the import stops after the current item when the progress window
// is gone (closed by the user) or the program was asked to quit (the request stays for the caller).
// A stopped block's file stays for a later import (ImportLeftPieces): importing a block again gives the same
// files, the week and month files included, whatever a kill left.
#pragma once
#include "charts/core/DownloadBlock.h"
#include "platform/core/Message.h"

#include <cstdint>
#include <functional>
#include <string>

#pragma pack(push, 1)
struct DLPROGRESS {
    BYTE aReserved[64] = {}; // left as the receiver set it
    char szCode[32] = {};    // the current security's code, zero-terminated
    std::int32_t nTotal = 0; // bytes of the block
    std::int32_t nDone = 0;  // bytes gone through
};
#pragma pack(pop)
static_assert(sizeof(DLPROGRESS) == 104);

struct IMPORTRESULT {
    int nFiles = 0;     // files matched
    int nDeleted = 0;   // imported (or of a kind nothing imports) and deleted
    int nKept = 0;      // left in place: not readable, or the import stopped inside it
    int nItems = 0;     // items written into data files
    int nRefused = 0;   // items skipped: unknown security, code not letters and digits, file not writable
    int nCutBlocks = 0; // blocks whose declared items ran past their end (the whole items were imported)
    bool bStopped = false;
};

class CAfterHoursImport {
public:
    explicit CAfterHoursImport(HWND hProgress = 0) : m_hProgress(hProgress) {}
    // Every file matching pattern (a directory, then a wildcard name such as "*.tmp"; '\' or '/'),
    // in the order of the numbers in their names. Returns the files deleted. A call made while an import
    // runs (from a message handled between its items) does nothing.
    int ImportFiles(const std::string& pattern);
    // One block; false when the import stopped inside it.
    bool ImportBlock(const BYTE* block, std::size_t len);
    const IMPORTRESULT& Result() const { return m_result; }

private:
    // the progress frame of a block: each item handed to take (true: written), its bytes counted, the
    // waiting messages run
    bool EachItem(const BYTE* block, std::size_t total, WORD type, const std::function<bool(const DLITEM&)>& take);
    bool MergeHisRecords(const BYTE* block, std::size_t total, WORD type);
    bool SaveInfoTexts(const BYTE* block, std::size_t total, WORD type);
    bool FinishBlock(const CDownloadBlockReader& rd);
    void Report(WPARAM wParam);
    bool GoOn();

    HWND m_hProgress;
    DLPROGRESS m_progress;
    IMPORTRESULT m_result;
};

// The path of an information item's text file (kinds 0x301-0x305); empty when the kind names none, or
// (0x305) the security is no stock or its code is not letters and digits.
std::string GetInfoFilePath(const BYTE* key7, WORD kind);
// One block, dispatched by its type word (see CAfterHoursImport::ImportBlock).
bool ImportDownloadBlock(const BYTE* block, std::size_t len, HWND hProgress);
// See CAfterHoursImport::ImportFiles; the result tells what was done.
IMPORTRESULT ImportAfterHoursFiles(const std::string& pattern, HWND hProgress);
// Marks the pieces in dir (ending in a separator) as those of a transfer that has ended: they wait for
// an import until ImportTransferPieces has taken them all.
void MarkTransferEnded(const std::string& dir);
// The pieces of a transfer that has ended, in dir: as ImportAfterHoursFiles on "*.tmp", the mark
// removed once no piece waits any more.
IMPORTRESULT ImportTransferPieces(const std::string& dir, HWND hProgress);
// The pieces a killed or stopped import left in dir, imported before the directory is emptied for a new
// transfer (a cancelled transfer's pieces are not); false when this import was stopped too or another
// import runs.
bool ImportLeftPieces(const std::string& dir);
// Writes a buffer as a whole file (a new file renamed over the old); false when it cannot.
bool WriteWholeFile(const void* buffer, std::size_t size, const std::string& path);
