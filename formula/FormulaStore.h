// The formula store: every indicator formula, built-in and user-written, in the index file
// (48-byte entries) and the content file (the compiled blobs, one after another), plus each user
// formula's source text former\<name>.sr and usage notes former\<name>.exp.
// Both files are loaded whole once per run and kept in memory. A save changes the index, the
// content and the side files as one: every changed file is first written complete beside its
// target ("<file>.new"), then a journal naming them ("former.jnl") is written, which is the moment
// the change counts as made, and only then are the new files renamed into place. A load (or the
// next save) that finds a journal finishes its renames; new files without a journal are ignored.
#pragma once

#include "formula/FormulaParser.h"
#include "formula/FormulaRecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#pragma pack(push, 1)
struct FORMERINDEX {
    BYTE byKind;     // 5, 6, 7: arbitrage kinds (leg prefixes allowed)
    BYTE byAttr;     // bit 0 source protected; bits 1, 2 not editable; bit 1 also: no blob in the content file
    char szName[9];  // GBK, compared on all 9 bytes
    char szDesc[21]; // GBK
    DWORD dwOffset;  // blob offset in the content file
    DWORD dwSize;    // blob size
    DWORD dwBase;    // base of the blob's stored addresses (0: they are blob offsets)
    DWORD dwFormula; // in-memory slot of the original; always 0 in the file
};
#pragma pack(pop)
static_assert(sizeof(FORMERINDEX) == 48);

constexpr BYTE kFormerProtected = 0x01;
constexpr BYTE kFormerNoBlob = 0x02;
constexpr BYTE kFormerLocked = 0x04;
constexpr int kFormerStoreModule = 330;

// What the editor (or the importer) hands to SaveFormula.
struct FORMULAEDIT {
    int nIndex = -1; // entry being edited, -1 for a new formula
    BYTE byKind = 0;
    BYTE byAttr = 0;
    std::string strName;   // UTF-8
    std::string strDesc;   // UTF-8
    std::string strSource; // UTF-8
    std::string strNotes;  // UTF-8
    bool bNotesChanged = false;
    FORMULAHEADER header{}; // parameter slots and display settings (counts and addresses ignored)
};

// The file operations a save is made of. The store uses the ordinary ones; tests put failures
// between them.
class CFormulaFileOps {
public:
    virtual ~CFormulaFileOps() = default;
    // Writes a whole file (a new file renamed into place, so never half of one).
    virtual bool Write(const std::string& path, std::string_view bytes);
    virtual bool Rename(const std::string& from, const std::string& to);
    virtual bool Remove(const std::string& path);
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
        // The formula directory below a program directory (given with its trailing separator).
        static Paths InProgramDir(const std::string& home);
    };
    enum { SAVE_SOURCE = 0, SAVE_SETTINGS = 100, SAVE_IMPORT = 888 };

    CFormulaStore();
    explicit CFormulaStore(Paths paths);
    ~CFormulaStore();
    CFormulaStore(const CFormulaStore&) = delete;
    CFormulaStore& operator=(const CFormulaStore&) = delete;

    // Once per run. Every blob is checked before any is relocated; a damaged entry (a blob that is
    // not sound, lies outside the content, or shares bytes with an entry accepted before it) is
    // reported and keeps its place as an unusable entry, written back as it was read.
    // False when the index could not be opened or is empty.
    bool LoadFormulaIndex();
    bool IsLoaded() const { return m_bLoaded; }
    // True when the files held something that could not be loaded.
    bool IsDamaged() const { return m_bDamaged; }
    // True when entry i was damaged when it was loaded (it has no formula).
    bool IsDamagedEntry(int i) const { return m_aSlots[i]->bDamaged; }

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
    void SetBuiltinCount(int n)
    {
        m_nBuiltin = n;
        ClampBuiltin();
    }
    int GetBuiltinCount() const { return m_nBuiltin; }

    // Saves a formula (how: SAVE_SOURCE, SAVE_SETTINGS or SAVE_IMPORT). 0 on success; the compile's
    // result when it failed; -1 when the store refused or could not write (message shown).
    int SaveFormula(const FORMULAEDIT& e, int how, CFormulaCompileOwner* pOwner);
    // Why the last SaveFormula could not write its files, as the user is told it ("" when it wrote them
    // or stopped before writing).
    const std::string& WriteFailure() const { return m_strWriteFailure; }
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
    const Paths& GetPaths() const { return m_paths; }

    void SetFileOps(std::shared_ptr<CFormulaFileOps> ops) { m_pOps = std::move(ops); }

private:
    std::string m_strWriteFailure;
    struct Slot {
        FORMERINDEX entry{};
        const BYTE* pFile = nullptr; // bytes that belong in the content file
        DWORD nFile = 0;
        BYTE* pMem = nullptr; // blob evaluated in memory (a built-in's new compile may differ)
        DWORD nMem = 0;
        CFormulaBlob view;
        bool bUsable = false;
        bool bDamaged = false; // loaded damaged: kept in place, written back as read
        // A damaged entry refused for sharing bytes with an accepted one keeps sharing them: it is
        // written at the same distance from that entry's blob.
        const void* pSharesWith = nullptr;
        std::int64_t nShareDelta = 0;
    };
    // Side files a save writes or removes with the index and the content (file names in the
    // formula directory; a later put or removal of one name replaces an earlier one).
    struct Change {
        std::vector<std::pair<std::string, std::string>> aPuts; // name, bytes
        std::vector<std::string> aDels;
        void Put(const std::string& leaf, std::string bytes);
        void Del(const std::string& leaf);
    };
    struct Snapshot {
        std::vector<Slot*> order;
        std::vector<Slot> values;
    };
    struct Journal {
        struct Put {
            std::string leaf;
            std::uint64_t size = 0, hash = 0;
        };
        std::vector<Put> aPuts;
        std::vector<std::string> aDels;
    };

    void Report(int level, int place, const std::string& text = {}) const;
    void ClampBuiltin();
    BYTE* Keep(std::vector<BYTE> bytes);
    bool Persist(Change& ch);
    std::string SideBytes(std::string_view utf8, bool masked) const;
    bool PlanRename(Slot& slot, const std::string& newName, Change& ch, int& replacedAt);
    void AttachSlot(Slot& s);
    int IndexOf(const Slot* s) const;
    Snapshot Take() const;
    static void Restore(const Snapshot& snap);
    static bool Validate(const BYTE* p, std::size_t n);
    // Path of a store file named in a change or a journal ("former.idx", "former.con", side files).
    std::string Target(const std::string& leaf) const;
    std::string JournalPath() const { return m_paths.strDir + "former.jnl"; }
    bool ReadJournal(Journal& j) const;
    // Finishes the renames of a journal left by a save; false when they could not all be done.
    bool FinishJournal(const Journal& j);
    bool FinishPending();
    // The committed bytes of a store file: its new file when a journal names it, else the file.
    bool ReadCommitted(const Journal* j, const std::string& leaf, std::string& out) const;
    bool ReadSideFile(const std::string& leaf, std::string& bytes) const;

    Paths m_paths;
    std::shared_ptr<CFormulaFileOps> m_pOps;
    bool m_bLoaded = false;
    bool m_bDamaged = false;
    int m_nBuiltin = 0;
    BYTE m_byMask = 0x55;
    std::vector<BYTE> m_aContent;                            // the content file as loaded (never resized)
    std::vector<std::unique_ptr<std::vector<BYTE>>> m_aKept; // blobs written during the run
    std::vector<std::unique_ptr<Slot>> m_aSlots;
    std::vector<std::unique_ptr<Slot>> m_aRetired; // removed entries, views kept valid
};
