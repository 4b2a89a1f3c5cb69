// The formula store: every indicator formula, built-in and user-written, in the index file
// (48-byte entries) and the content file (the compiled blobs, one after another), plus each user
// formula's source text former\<name>.sr and usage notes former\<name>.exp.
// Both files are loaded whole once per run and kept in memory; every change is written as a
// complete new file renamed over the old one.
#pragma once

#include "formula/FormulaParser.h"
#include "formula/FormulaRecord.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#pragma pack(push, 1)
struct FORMERINDEX {
    BYTE byKind;        // 5, 6, 7: arbitrage kinds (leg prefixes allowed)
    BYTE byAttr;        // bit 0 source protected; bits 1, 2 not editable; bit 1 also: no blob in the content file
    char szName[9];     // GBK, compared on all 9 bytes
    char szDesc[21];    // GBK
    DWORD dwOffset;     // blob offset in the content file
    DWORD dwSize;       // blob size
    DWORD dwBase;       // base of the blob's stored addresses (0: they are blob offsets)
    DWORD dwFormula;    // in-memory slot of the original; always 0 in the file
};
#pragma pack(pop)
static_assert(sizeof(FORMERINDEX) == 48);

constexpr BYTE kFormerProtected = 0x01;
constexpr BYTE kFormerNoBlob = 0x02;
constexpr BYTE kFormerLocked = 0x04;
constexpr int kFormerStoreModule = 330;

// What the editor (or the importer) hands to SaveFormula.
struct FORMULAEDIT {
    int nIndex = -1;            // entry being edited, -1 for a new formula
    BYTE byKind = 0;
    BYTE byAttr = 0;
    std::string strName;        // UTF-8
    std::string strDesc;        // UTF-8
    std::string strSource;      // UTF-8
    std::string strNotes;       // UTF-8
    bool bNotesChanged = false;
    FORMULAHEADER header{};     // parameter slots and display settings (counts and addresses ignored)
};

// True when a formula name may become a file name: 1..8 GBK bytes, no separator, "..", ':',
// control character, or leading/trailing blank.
bool IsValidFormulaName(std::string_view nameUtf8);

class CFormulaStore {
public:
    struct Paths {
        std::string strDir = "former\\";
        std::string strIdx = "former\\former.idx";
        std::string strCon = "former\\former.con";
    };
    enum { SAVE_SOURCE = 0, SAVE_SETTINGS = 100, SAVE_IMPORT = 888 };

    CFormulaStore();
    explicit CFormulaStore(Paths paths);
    ~CFormulaStore();
    CFormulaStore(const CFormulaStore&) = delete;
    CFormulaStore& operator=(const CFormulaStore&) = delete;

    // Once per run. Loads every sound entry; a damaged entry is reported and left unusable.
    // False when the index could not be opened or is empty.
    bool LoadFormulaIndex();
    bool IsLoaded() const { return m_bLoaded; }
    // True when the files held something that could not be loaded; the first write afterwards
    // keeps the original files as "<file>.bak" and writes only the sound formulas.
    bool IsDamaged() const { return m_bDamaged; }

    int GetCount() const { return static_cast<int>(m_aSlots.size()); }
    const FORMERINDEX& GetEntry(int i) const { return m_aSlots[i]->entry; }
    std::string GetName(int i) const;
    std::string GetDescription(int i) const;
    // The compiled formula of an entry, attached to its in-memory blob; null when unusable.
    // The view and its bytes stay valid for the store's lifetime, even after the formula is saved
    // again or deleted: a chart holding one until it is told never reads freed memory.
    const CFormulaBlob* GetFormula(int i) const;
    // Index of the formula named name (first 9 GBK bytes), 0xFFFF when none.
    WORD FindFormulaByName(std::string_view nameUtf8, FORMERINDEX* pOut = nullptr) const;

    // Built-in formulas occupy the first positions; after loading, a count below 1 or above the
    // number of formulas becomes the number of formulas (the caller stores it back).
    void SetBuiltinCount(int n) { m_nBuiltin = n; ClampBuiltin(); }
    int GetBuiltinCount() const { return m_nBuiltin; }

    // Saves a formula (how: SAVE_SOURCE, SAVE_SETTINGS or SAVE_IMPORT). 0 on success; the compile's
    // result when it failed; -1 when the store refused or could not write (message shown).
    int SaveFormula(const FORMULAEDIT& e, int how, CFormulaCompileOwner* pOwner);
    // Writes the parameter slots (and the byte after them) of a header into the entry's blob.
    bool WriteFormulaParams(int index, const FORMULAHEADER& h);
    // Removes a user formula with its source and notes files.
    bool DeleteFormula(int index);

    // Source text of an entry (undoing the protection mask); false when there is no file.
    bool ReadSource(int index, std::string& utf8) const;
    bool ReadNotes(int index, std::string& utf8) const;
    // Usage notes and the title under which they are shown (name + " 指标用法注释").
    bool GetUsageNotes(std::string_view nameUtf8, std::string& text, std::string& title) const;

    // Protected sources are masked byte-wise; this is obfuscation for existing files, not secrecy.
    void SetSourceMask(BYTE mask) { m_byMask = mask; }
    BYTE GetSourceMask() const { return m_byMask; }

    // Told the name of every saved formula (the frame broadcasts it to the pages).
    std::function<void(const std::string& nameUtf8)> m_fnBroadcast;
    // Asked before something existing would be replaced; no answer means no.
    std::function<bool(const std::string& question)> m_fnConfirm;

    std::string SourcePath(std::string_view nameUtf8) const;
    std::string NotesPath(std::string_view nameUtf8) const;

private:
    struct Slot {
        FORMERINDEX entry{};
        const BYTE* pFile = nullptr;      // bytes that belong in the content file
        DWORD nFile = 0;
        BYTE* pMem = nullptr;             // blob evaluated in memory (a built-in's new compile may differ)
        DWORD nMem = 0;
        CFormulaBlob view;
        bool bUsable = false;
    };

    void Report(int level, int place, const std::string& text = {}) const;
    void ClampBuiltin();
    BYTE* Keep(std::vector<BYTE> bytes);
    bool Persist();
    bool WriteSideFile(const std::string& path, std::string_view utf8, bool masked) const;
    bool Rename(Slot& slot, const std::string& newName);
    void AttachSlot(Slot& s);
    int IndexOf(const Slot* s) const;

    Paths m_paths;
    bool m_bLoaded = false;
    bool m_bDamaged = false;
    bool m_bBackedUp = false;
    int m_nBuiltin = 0;
    BYTE m_byMask = 0x55;
    std::vector<BYTE> m_aContent;                     // the content file as loaded (never resized)
    std::vector<std::unique_ptr<std::vector<BYTE>>> m_aKept;   // blobs written during the run
    std::vector<std::unique_ptr<Slot>> m_aSlots;
    std::vector<std::unique_ptr<Slot>> m_aRetired;             // removed entries, views kept valid
};
