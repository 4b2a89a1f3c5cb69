/*
 * Keeps the indicator formulas on disk and in memory: former.idx holds one FORMERINDEX entry per
 * formula, former.con the concatenated blobs, and each formula may have a source (.sr) and a notes
 * (.exp) side file. LoadFormulaIndex reads both files once, checks every blob, brings it to base 0
 * and gives each entry a Slot with a file image and a run image. A save describes its side-file
 * work in a Change. Persist rebuilds the whole index and content into it and commits through a
 * journal: staged .new files, then a journal of sizes and hashes, then renames, which
 * FinishPending or the next load completes after an interruption. Take and Restore roll back a
 * failed save's slot edits.
 */
#include "formula/FormulaStore.h"

#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>

namespace {

// Six 42-byte parameter slots plus byReserved make 253; this is the span a parameter-only save
// copies from the header.
constexpr std::size_t kParamBytes = 253;   // parameter slots and the byte after them
// Header bytes 252..302, byReserved through chPrecision, which a settings save patches; the range
// shares byte 252 with kParamBytes.
constexpr std::size_t kDisplayFirst = 252; // display settings: 252 .. 302
constexpr std::size_t kDisplayEnd = 303;

std::string FieldName(const char* p, std::size_t n) { return FieldToUtf8(p, n); }

bool Terminated(const char* p, std::size_t n) { return std::memchr(p, 0, n) != nullptr; }

} // namespace

bool IsValidFormulaName(std::string_view name)
{
    // A name serves as the 9-byte index field and as a file name stem, so it must be a bare leaf:
    // no leading or trailing blank, no "..", no control byte, slash, backslash or colon.
    if (name.empty() || name.front() == ' ' || name.back() == ' ')
        return false;
    if (name.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    if (!IsValidUtf8(name))
        return false;
    // E.g. four two-byte GBK characters (8 bytes) pass, while five (10 bytes) do not.
    std::string gbk = Utf8ToGbk(name);
    // the name must fit its 9-byte slot and come back unchanged from it
    return gbk.size() <= 8 && GbkToUtf8(gbk) == name;
}

CFormulaStore::CFormulaStore() = default;
CFormulaStore::CFormulaStore(Paths paths) : m_paths(std::move(paths)) {}
CFormulaStore::~CFormulaStore() = default;

void CFormulaStore::Report(int level, int place, const std::string& text) const
{
    FormulaShowProgress(level, kFormerStoreModule, place, text);
}

std::string CFormulaStore::GetName(int i) const { return FieldName(GetEntry(i).szName, 9); }
std::string CFormulaStore::GetDescription(int i) const { return FieldName(GetEntry(i).szDesc, 21); }

std::string CFormulaStore::SourcePath(std::string_view name) const
{
    return m_paths.strDir + std::string(name) + ".sr";
}
std::string CFormulaStore::NotesPath(std::string_view name) const
{
    return m_paths.strDir + std::string(name) + ".exp";
}

const CFormulaBlob* CFormulaStore::GetFormula(int i) const
{
    // Damaged or unattached entries give null, so callers get no view for them even though each
    // entry keeps its index.
    if (i < 0 || i >= GetCount() || !m_aSlots[i]->bUsable)
        return nullptr;
    return &m_aSlots[i]->view;
}

WORD CFormulaStore::FindFormulaByName(std::string_view nameUtf8, FORMERINDEX* pOut) const
{
    char key[9];
    // The name is first put into field form and all nine bytes are compared, so the match is on
    // the encoded field, bytes after the terminator included.
    Utf8ToField(nameUtf8, key, sizeof key);
    // Indexes stop below 0xFFFF, the not-found value; the first matching entry wins.
    for (int i = 0; i < GetCount() && i < 0xFFFF; ++i) {
        if (std::memcmp(m_aSlots[i]->entry.szName, key, sizeof key) == 0) {
            if (pOut)
                *pOut = m_aSlots[i]->entry;
            return static_cast<WORD>(i);
        }
    }
    return 0xFFFF;
}

void CFormulaStore::ClampBuiltin()
{
    // Built-in entries are the first m_nBuiltin. A count outside 1..GetCount() makes every entry
    // built-in; e.g. 0 with 12 entries becomes 12.
    if (m_bLoaded && (m_nBuiltin < 1 || m_nBuiltin > GetCount()))
        m_nBuiltin = GetCount();
}

BYTE* CFormulaStore::Keep(std::vector<BYTE> bytes)
{
    // Each buffer lives in its own heap vector, so growing m_aKept never moves bytes that a slot's
    // pFile or pMem points into.
    m_aKept.push_back(std::make_unique<std::vector<BYTE>>(std::move(bytes)));
    return m_aKept.back()->data();
}

int CFormulaStore::IndexOf(const Slot* s) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_aSlots[i].get() == s)
            return i;
    return -1;
}

// A slot is usable only when its run image exists and attaches as a writable view.
void CFormulaStore::AttachSlot(Slot& s) { s.bUsable = s.pMem != nullptr && s.view.AttachWritable(s.pMem, s.nMem); }

namespace {

constexpr const char* kIdxLeaf = "former.idx";
constexpr const char* kConLeaf = "former.con";
constexpr const char* kJournalHead = "BVFORMER-JOURNAL 1";
constexpr const char* kNotSaved = "公式未能保存!";

// 64-bit FNV-1a hash; together with the byte count it tells whether a staged or target file holds
// what a journal committed.
std::uint64_t Fnv64(std::string_view b)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : b) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// A file a journal may name: the two store files or a formula's side file, never a path.
bool JournalLeafSound(const std::string& leaf)
{
    if (leaf == kIdxLeaf || leaf == kConLeaf)
        return true;
    // A side file is a valid formula name plus .sr or .exp; e.g. "abc.exp" checks "abc", and a
    // bare ".sr" is refused by the length test.
    for (const char* ext : {".sr", ".exp"}) {
        const std::size_t n = std::strlen(ext);
        if (leaf.size() > n && leaf.compare(leaf.size() - n, n, ext) == 0)
            return IsValidFormulaName(std::string_view(leaf).substr(0, leaf.size() - n));
    }
    return false;
}

} // namespace

bool CFormulaFileOps::Write(const std::string& path, std::string_view bytes) { return WriteFileAtomic(path, bytes); }

bool CFormulaFileOps::Rename(const std::string& from, const std::string& to) { return RenameFile(from, to); }

bool CFormulaFileOps::Remove(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(MapPath(path), ec);
    // remove reports a missing file as false without setting the error code, so a file that is
    // already gone counts as removed.
    return !ec;
}

CFormulaStore::Paths CFormulaStore::Paths::InProgramDir(const std::string& home)
{
    Paths p;
    p.strDir = home + "former\\";
    p.strIdx = p.strDir + kIdxLeaf;
    p.strCon = p.strDir + kConLeaf;
    return p;
}

void CFormulaStore::Change::Put(const std::string& leaf, std::string bytes)
{
    // Put cancels a pending delete of the same leaf and replaces an earlier put, so the last call
    // on a leaf decides; e.g. Del("a.sr") then Put("a.sr", b) leaves only the put.
    aDels.erase(std::remove(aDels.begin(), aDels.end(), leaf), aDels.end());
    for (auto& p : aPuts)
        if (p.first == leaf) {
            p.second = std::move(bytes);
            return;
        }
    aPuts.emplace_back(leaf, std::move(bytes));
}

void CFormulaStore::Change::Del(const std::string& leaf)
{
    // Del drops any earlier puts of the leaf and records each deletion only once.
    aPuts.erase(std::remove_if(aPuts.begin(), aPuts.end(), [&](auto& p) { return p.first == leaf; }), aPuts.end());
    if (std::find(aDels.begin(), aDels.end(), leaf) == aDels.end())
        aDels.push_back(leaf);
}

std::string CFormulaStore::Target(const std::string& leaf) const
{
    // The two store files use their configured paths; any other leaf is taken as a file in strDir.
    if (leaf == kIdxLeaf)
        return m_paths.strIdx;
    if (leaf == kConLeaf)
        return m_paths.strCon;
    return m_paths.strDir + leaf;
}

bool CFormulaStore::ReadJournal(Journal& j) const
{
    std::string text;
    // A journal that cannot be read gives false without a report.
    if (!ReadFileBytes(JournalPath(), text))
        return false;
    j = Journal{};
    std::size_t pos = 0;
    bool first = true;
    bool sound = true;
    // The lines are the head, then "put <size> <hex hash> <leaf>" and "del <leaf>"; blank lines
    // are skipped and anything else marks the journal damaged.
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (first) {
            sound = line == kJournalHead;
            first = false;
            if (!sound)
                break;
            continue;
        }
        if (line.rfind("put ", 0) == 0) {
            Journal::Put p;
            unsigned long long size = 0, hash = 0;
            int used = 0;
            // %n stores how many characters the size, the hash and the blank after them took, so
            // the leaf is the rest of the line and may contain blanks.
            if (std::sscanf(line.c_str() + 4, "%llu %llx %n", &size, &hash, &used) < 2 || used <= 0) {
                sound = false;
                break;
            }
            p.size = size;
            p.hash = hash;
            p.leaf = line.substr(4 + static_cast<std::size_t>(used));
            if (!JournalLeafSound(p.leaf)) {
                sound = false;
                break;
            }
            j.aPuts.push_back(std::move(p));
        } else if (line.rfind("del ", 0) == 0) {
            std::string leaf = line.substr(4);
            // The store files are only ever replaced and never deleted, so a del that names them
            // is refused.
            if (!JournalLeafSound(leaf) || leaf == kIdxLeaf || leaf == kConLeaf) {
                sound = false;
                break;
            }
            j.aDels.push_back(std::move(leaf));
        } else if (!line.empty()) {
            sound = false;
            break;
        }
    }
    // first still being true means the file had no line at all, which also counts as damaged.
    if (!sound || first) {
        // not ours or damaged: nothing in it is acted on
        Report(200, 640, "former.jnl损坏");
        j = Journal{};
        return false;
    }
    return true;
}

bool CFormulaStore::FinishJournal(const Journal& j)
{
    CFormulaFileOps& ops = *m_pOps;
    // Each put is either still staged, and then renamed over its target, or already in place; size
    // and hash decide which. A put whose bytes are found in neither place stops the finish and the
    // journal stays.
    for (const Journal::Put& p : j.aPuts) {
        const std::string target = Target(p.leaf);
        std::string bytes;
        if (ReadFileBytes(target + ".new", bytes) && bytes.size() == p.size && Fnv64(bytes) == p.hash) {
            if (!ops.Rename(target + ".new", target))
                return false;
        } else if (!(ReadFileBytes(target, bytes) && bytes.size() == p.size && Fnv64(bytes) == p.hash)) {
            return false; // neither the new file nor its target holds what was committed
        }
    }
    // Deletions run after every rename, and a file that is already gone is skipped.
    for (const std::string& leaf : j.aDels)
        if (FileExists(Target(leaf)) && !ops.Remove(Target(leaf)))
            return false;
    // Removing the journal last keeps the commit repeatable: a failure at any step leaves the
    // journal in place, and the next run redoes only what is still outstanding.
    return ops.Remove(JournalPath());
}

bool CFormulaStore::FinishPending()
{
    // The file operations are created on first use, so a store built without them can still
    // commit.
    if (!m_pOps)
        m_pOps = std::make_shared<CFormulaFileOps>();
    if (!FileExists(JournalPath()))
        return true;
    Journal j;
    // A damaged journal is removed without acting on any of it; a sound one is finished.
    if (ReadJournal(j) ? FinishJournal(j) : m_pOps->Remove(JournalPath()))
        return true;
    Report(200, 620, "公式存盘未完成!");
    return false;
}

bool CFormulaStore::ReadCommitted(const Journal* j, const std::string& leaf, std::string& out) const
{
    const std::string target = Target(leaf);
    // With a journal, a staged .new file that matches its put is the committed content even before
    // its rename; otherwise the target file is read.
    if (j) {
        for (const Journal::Put& p : j->aPuts) {
            if (p.leaf != leaf)
                continue;
            std::string bytes;
            if (ReadFileBytes(target + ".new", bytes) && bytes.size() == p.size && Fnv64(bytes) == p.hash) {
                out = std::move(bytes);
                return true;
            }
        }
    }
    return ReadFileBytes(target, out);
}

bool CFormulaStore::Validate(const BYTE* p, std::size_t n)
{
    // Checks on a throwaway view, so nothing in the store gets attached by it.
    CFormulaBlob v;
    return v.Attach(p, n);
}

bool CFormulaStore::LoadFormulaIndex()
{
    if (m_bLoaded)
        return true;
    // The flag is set before anything is read, so a failed load is not tried again on later calls.
    m_bLoaded = true;
    if (!m_pOps)
        m_pOps = std::make_shared<CFormulaFileOps>();
    // a save that was committed but not finished is finished now; its files count in any case
    Journal journal;
    // A journal that reads but cannot be finished still steers the reads below to its staged
    // files.
    const bool bJournal = FileExists(JournalPath()) && ReadJournal(journal);
    if (bJournal && !FinishJournal(journal))
        Report(200, 620, "公式存盘未完成!");
    std::string idx;
    if (!ReadCommitted(bJournal ? &journal : nullptr, kIdxLeaf, idx)) {
        // a program folder that has no store yet (its first start) is no error
        std::error_code ec;
        // Only an index that exists but cannot be read is reported.
        if (std::filesystem::exists(MapPath(Target(kIdxLeaf)), ec))
            Report(200, 580, "打开文件former.idx失败!");
        return false;
    }
    const std::size_t whole = idx.size() / sizeof(FORMERINDEX);
    // Only whole entries are read, at most 0xFFFE, so every index stays below the 0xFFFF not-found
    // value; e.g. an index of 10.5 entries loads 10 and marks the store damaged.
    const std::size_t count = std::min<std::size_t>(whole, 0xFFFE);
    if (idx.size() % sizeof(FORMERINDEX) != 0 || whole > count) {
        m_bDamaged = true; // a torn last entry holds no formula
        Report(200, 610, "former.idx长度不对");
    }
    if (count == 0) {
        Report(200, 590, "former.idx空!");
        ClampBuiltin();
        return false;
    }
    std::string con;
    // A missing content file is reported, but loading goes on with no content, so each entry that
    // needs a blob becomes damaged.
    if (!ReadCommitted(bJournal ? &journal : nullptr, kConLeaf, con))
        Report(200, 600, "打开文件former.con失败!");
    m_aContent.assign(con.begin(), con.end());

    // Every blob is checked on a copy before any is relocated, and a blob is accepted only when
    // its bytes belong to no entry accepted before it: relocating one entry can then never change
    // bytes another one uses.
    struct Taken {
        std::uint64_t to;
        const Slot* slot;
    };
    // The accepted blobs' ranges [from, to) with their slots, keyed by start.
    std::map<std::uint64_t, Taken> accepted; // from -> end and owner
    // Returns the accepted range that overlaps [from, to), if any: the one starting before from
    // that ends after it, or the first one starting inside. E.g. with [0,400) and [400,800)
    // accepted, [350,500) hits [0,400) and [800,900) hits nothing.
    auto overlaps = [&](std::uint64_t from, std::uint64_t to) -> const std::pair<const std::uint64_t, Taken>* {
        auto it = accepted.lower_bound(from);
        if (it != accepted.begin() && std::prev(it)->second.to > from)
            return &*std::prev(it);
        if (it != accepted.end() && it->first < to)
            return &*it;
        return nullptr;
    };
    std::vector<BYTE> scratch;
    std::vector<Slot*> relocate;
    for (std::size_t i = 0; i < count; ++i) {
        auto s = std::make_unique<Slot>();
        std::memcpy(&s->entry, idx.data() + i * sizeof(FORMERINDEX), sizeof(FORMERINDEX));
        const FORMERINDEX& e = s->entry;
        // Both text fields must be NUL-terminated for the entry to count as sound.
        bool sound = Terminated(e.szName, sizeof e.szName) && Terminated(e.szDesc, sizeof e.szDesc);
        const std::uint64_t from = e.dwOffset, to = from + e.dwSize;
        // Entries with kFormerNoBlob own no content bytes and skip the range and blob checks.
        if (sound && !(e.byAttr & kFormerNoBlob)) {
            sound = e.dwSize >= kFormulaHeaderSize && to <= m_aContent.size();
            if (const auto* shared = sound ? overlaps(from, to) : nullptr) {
                sound = false;
                // An overlapping entry is kept as damaged but records the slot it shares bytes
                // with and its distance from that blob's start, so Persist can rebuild the same
                // sharing.
                s->pSharesWith = shared->second.slot;
                s->nShareDelta = static_cast<std::int64_t>(from) - static_cast<std::int64_t>(shared->first);
            }
            if (sound) {
                // The relocation runs on scratch, so m_aContent stays untouched until every entry
                // has been decided.
                scratch.assign(m_aContent.begin() + static_cast<std::ptrdiff_t>(from),
                               m_aContent.begin() + static_cast<std::ptrdiff_t>(to));
                // a blob written with another base is checked as it will be once brought to offsets
                sound = (e.dwBase == 0 ||
                         RelocateFormulaBlob(scratch.data(), scratch.size(), -static_cast<std::int64_t>(e.dwBase))) &&
                        Validate(scratch.data(), scratch.size());
            }
            if (sound) {
                accepted.emplace(from, Taken{to, s.get()});
                relocate.push_back(s.get());
            }
        }
        if (!sound) {
            // kept in its place (built-in status is positional), with the bytes it had
            s->bDamaged = true;
            if (!(e.byAttr & kFormerNoBlob) && from < m_aContent.size()) {
                // A damaged entry keeps whatever of its range the content holds, cut at the
                // content's end; nFile below dwSize then marks it as torn.
                const std::uint64_t have = std::min<std::uint64_t>(to, m_aContent.size());
                s->pFile = Keep(std::vector<BYTE>(m_aContent.begin() + static_cast<std::ptrdiff_t>(from),
                                                  m_aContent.begin() + static_cast<std::ptrdiff_t>(have)));
                s->nFile = static_cast<DWORD>(have - from);
            }
            m_bDamaged = true;
            Report(200, 610, "指标公式数据损坏: " + FieldName(e.szName, 9));
        }
        // dwFormula is cleared in every entry, sound or damaged.
        s->entry.dwFormula = 0;
        m_aSlots.push_back(std::move(s));
    }
    // Accepted ranges never overlap, so relocating each blob in place changes no bytes another
    // accepted entry reads. The relocation result is not checked again because the same bytes
    // already passed on the scratch copy.
    for (Slot* s : relocate) {
        BYTE* p = m_aContent.data() + s->entry.dwOffset;
        if (s->entry.dwBase != 0)
            RelocateFormulaBlob(p, s->entry.dwSize, -static_cast<std::int64_t>(s->entry.dwBase));
        s->entry.dwBase = 0;
        // The file and run images start as the same bytes inside m_aContent.
        s->pFile = s->pMem = p;
        s->nFile = s->nMem = s->entry.dwSize;
        AttachSlot(*s);
    }
    ClampBuiltin();
    return true;
}

bool CFormulaStore::Persist(Change& ch)
{
    if (!m_pOps)
        m_pOps = std::make_shared<CFormulaFileOps>();
    CFormulaFileOps& ops = *m_pOps;
    MakeDirs(m_paths.strDir);
    std::string con, idx;
    std::vector<FORMERINDEX> entries(m_aSlots.size());
    // entries whose blob runs past the content stay last, so that they still do
    std::vector<std::size_t> order, torn;
    // Torn entries (damaged, with fewer bytes than dwSize) go last, so their recorded size again
    // runs past the end of the new content and they load as torn once more.
    for (std::size_t i = 0; i < m_aSlots.size(); ++i) {
        const Slot& s = *m_aSlots[i];
        (s.bDamaged && s.pFile && s.nFile < s.entry.dwSize ? torn : order).push_back(i);
    }
    order.insert(order.end(), torn.begin(), torn.end());
    // Maps a slot's address to its index in m_aSlots and in entries.
    std::map<const void*, std::size_t> placed; // slot -> index of its entry
    for (std::size_t i = 0; i < m_aSlots.size(); ++i)
        placed[m_aSlots[i].get()] = i;
    std::vector<std::size_t> sharing;
    for (std::size_t i : order) {
        const Slot& s = *m_aSlots[i];
        FORMERINDEX e = s.entry;
        e.dwFormula = 0;
        // A damaged entry that shared bytes with a slot still present gets no bytes of its own;
        // its offset is set once the owner's new offset is known. If the owner is gone, its own
        // kept bytes are written instead.
        if (s.bDamaged && s.pSharesWith && placed.count(s.pSharesWith)) {
            sharing.push_back(i); // placed once the entry it shares bytes with has its place
            entries[i] = e;
            continue;
        }
        if (!(e.byAttr & kFormerNoBlob) && s.pFile) {
            // Index offsets are 32-bit, so content that would grow past that range is refused.
            if (con.size() + s.nFile > 0xFFFFFFFFULL) {
                Report(200, 550, "打开文件former.con失败!");
                return false;
            }
            e.dwOffset = static_cast<DWORD>(con.size());
            // A damaged entry keeps its recorded size and base, so it loads as damaged in the same
            // way next time.
            if (!s.bDamaged) {
                e.dwSize = s.nFile;
                e.dwBase = 0;
            }
            con.append(reinterpret_cast<const char*>(s.pFile), s.nFile);
        }
        entries[i] = e;
    }
    for (std::size_t i : sharing) {
        const Slot& s = *m_aSlots[i];
        // E.g. an owner placed at 1000 with nShareDelta 50 gives 1050; the result is clamped into
        // the 32-bit offset range.
        const std::int64_t at = static_cast<std::int64_t>(entries[placed[s.pSharesWith]].dwOffset) + s.nShareDelta;
        entries[i].dwOffset = static_cast<DWORD>(std::clamp<std::int64_t>(at, 0, 0xFFFFFFFFLL));
    }
    for (const FORMERINDEX& e : entries)
        idx.append(reinterpret_cast<const char*>(&e), sizeof e);
    // The index and content are rewritten whole on every persist and added to the caller's
    // side-file changes.
    ch.Put(kConLeaf, std::move(con));
    ch.Put(kIdxLeaf, std::move(idx));

    // only the store's own files, whatever names the index holds
    for (const auto& p : ch.aPuts)
        if (!JournalLeafSound(p.first)) {
            Report(200, 560, "写公式文件" + p.first + "失败!");
            return false;
        }
    for (const std::string& d : ch.aDels)
        if (!JournalLeafSound(d))
            return false;
    // 1. every changed file complete beside its target
    std::vector<std::string> written;
    // Staged files written so far are removed when a later step fails before the journal exists,
    // so a failed save leaves only the old files.
    auto abandon = [&]() {
        for (const std::string& w : written)
            ops.Remove(w);
        return false;
    };
    Journal j;
    for (const auto& [leaf, bytes] : ch.aPuts) {
        const std::string staged = Target(leaf) + ".new";
        if (!ops.Write(staged, bytes)) {
            m_strWriteFailure = SaveFailureText(kNotSaved, Target(leaf));
            if (leaf == kConLeaf)
                Report(200, 550, "打开文件former.con失败!");
            else if (leaf == kIdxLeaf)
                Report(200, 540, "打开文件former.idx失败!");
            else
                Report(200, 560, "写公式文件" + leaf + "失败!");
            return abandon();
        }
        written.push_back(staged);
        // The size and hash recorded here are what FinishJournal and ReadCommitted later compare
        // the staged and target files against.
        j.aPuts.push_back({leaf, bytes.size(), Fnv64(bytes)});
    }
    j.aDels = ch.aDels;
    // 2. the journal: from here on the change is made
    std::string text = std::string(kJournalHead) + "\n";
    char line[64];
    for (const Journal::Put& p : j.aPuts) {
        std::snprintf(line, sizeof line, "put %llu %016llx ", static_cast<unsigned long long>(p.size),
                      static_cast<unsigned long long>(p.hash));
        text += line + p.leaf + "\n";
    }
    for (const std::string& d : j.aDels)
        text += "del " + d + "\n";
    // Once the journal is written the change counts as made: later reads and the next start finish
    // it from the staged files.
    if (!ops.Write(JournalPath(), text)) {
        m_strWriteFailure = SaveFailureText(kNotSaved, JournalPath());
        Report(200, 570, "写文件former.jnl失败!");
        return abandon();
    }
    // 3. the new files into place; what fails here is finished by the next save or start
    if (!FinishJournal(j))
        Report(200, 620, "公式存盘未完成!");
    // Slots take the new entries only after the commit, so a failed persist leaves the in-memory
    // entries as they were.
    for (std::size_t i = 0; i < entries.size(); ++i)
        m_aSlots[i]->entry = entries[i];
    return true;
}

std::string CFormulaStore::SideBytes(std::string_view utf8, bool masked) const
{
    std::string bytes = Utf8ToGbk(utf8);
    // The mask is a plain XOR with m_byMask, so applying it twice gives back the original bytes;
    // ReadSource undoes it the same way.
    if (masked)
        for (char& c : bytes)
            c = static_cast<char>(static_cast<BYTE>(c) ^ m_byMask);
    return bytes;
}

bool CFormulaStore::ReadSideFile(const std::string& leaf, std::string& bytes) const
{
    // a save whose renames are not finished yet holds the files it committed beside their names
    if (!JournalLeafSound(leaf))
        return false; // a name from the index that is no file name
    Journal j;
    const bool pending = FileExists(JournalPath()) && ReadJournal(j);
    // A side file that the pending save deletes counts as gone even while it is still on disk.
    if (pending && std::find(j.aDels.begin(), j.aDels.end(), leaf) != j.aDels.end())
        return false;
    return ReadCommitted(pending ? &j : nullptr, leaf, bytes);
}

bool CFormulaStore::ReadSource(int index, std::string& utf8) const
{
    if (index < 0 || index >= GetCount())
        return false;
    std::string bytes;
    if (!ReadSideFile(GetName(index) + ".sr", bytes))
        return false;
    // Any nonzero attribute byte means the stored source is masked, the same test SaveFormula uses
    // when it writes the file.
    if (GetEntry(index).byAttr != 0)
        for (char& c : bytes)
            c = static_cast<char>(static_cast<BYTE>(c) ^ m_byMask);
    utf8 = GbkToUtf8(bytes);
    return true;
}

bool CFormulaStore::ReadNotes(int index, std::string& utf8) const
{
    if (index < 0 || index >= GetCount())
        return false;
    std::string bytes;
    if (!ReadSideFile(GetName(index) + ".exp", bytes))
        return false;
    utf8 = GbkToUtf8(bytes);
    return true;
}

bool CFormulaStore::GetUsageNotes(std::string_view nameUtf8, std::string& text, std::string& title) const
{
    WORD i = FindFormulaByName(nameUtf8);
    if (i == 0xFFFF || !ReadNotes(i, text))
        return false;
    title = std::string(nameUtf8) + " 指标用法注释";
    return true;
}

CFormulaStore::Snapshot CFormulaStore::Take() const
{
    // Each slot's address is paired with a copy of its value. Restore writes the values back
    // through those addresses, so it undoes field edits but not insertions or removals in
    // m_aSlots, which callers undo themselves.
    Snapshot snap;
    for (const auto& p : m_aSlots) {
        snap.order.push_back(p.get());
        snap.values.push_back(*p);
    }
    return snap;
}

void CFormulaStore::Restore(const Snapshot& snap)
{
    for (std::size_t i = 0; i < snap.order.size(); ++i)
        *snap.order[i] = snap.values[i];
}

bool CFormulaStore::PlanRename(Slot& slot, const std::string& newName, Change& ch, int& replacedAt)
{
    replacedAt = -1;
    const std::string oldName = FieldName(slot.entry.szName, 9);
    // Same name: nothing to move.
    if (oldName == newName)
        return true;
    WORD other = FindFormulaByName(newName);
    const int self = IndexOf(&slot);
    bool replaceOther = false;
    if (other != 0xFFFF && other != self) {
        // renaming onto another formula replaces it: only when the user says so
        if (other < m_nBuiltin || !m_fnConfirm || !m_fnConfirm("指标公式" + newName + "已存在,是否替换?")) {
            Report(100, 300, "指标ID重复");
            return false;
        }
        replaceOther = true;
    }
    const char* exts[2] = {".sr", ".exp"};
    // Files under the new name that no formula owns need their own confirmation.
    if (!replaceOther &&
        (FileExists(m_paths.strDir + newName + exts[0]) || FileExists(m_paths.strDir + newName + exts[1]))) {
        // files of that name that no formula owns: never overwritten unasked
        if (!m_fnConfirm || !m_fnConfirm("文件" + newName + "已存在,是否覆盖?")) {
            Report(100, 300, "公式源文件改名失败!");
            return false;
        }
    }
    // a name read from the index that could not be a file name owns no files
    const bool ownsFiles = IsValidFormulaName(oldName);
    // Each existing side file moves to the new name. Where the old name has none, any file under
    // the new name is deleted so the formula cannot take it over. Files are read straight from
    // disk because callers finish any pending save before planning.
    for (const char* ext : exts) {
        std::string bytes;
        if (ownsFiles && ReadFileBytes(m_paths.strDir + oldName + ext, bytes)) {
            ch.Put(newName + ext, std::move(bytes));
            ch.Del(oldName + ext);
        } else {
            ch.Del(newName + ext); // an unowned file must not become this formula's
        }
    }
    if (replaceOther)
        replacedAt = other;
    // Only the name field changes here; the caller's snapshot undoes it if the save fails later.
    Utf8ToField(newName, slot.entry.szName, sizeof slot.entry.szName);
    return true;
}

int CFormulaStore::SaveFormula(const FORMULAEDIT& e, int how, CFormulaCompileOwner* pOwner)
{
    m_bLoaded = true;
    m_strWriteFailure.clear();
    if (!IsValidFormulaName(e.strName)) {
        Report(100, 300, "指标名称不合法");
        return -1;
    }
    const bool exists = e.nIndex >= 0 && e.nIndex < GetCount();
    const bool builtin = exists && e.nIndex < m_nBuiltin;
    // An import takes the source path but skips the broadcast at the end.
    const int step = how == SAVE_IMPORT ? SAVE_SOURCE : how;
    // An existing formula keeps its stored name until a rename is planned.
    std::string name = exists ? GetName(e.nIndex) : e.strName;

    std::vector<BYTE> blob;
    if (step == SAVE_SOURCE) {
        CFormula f;
        // Compiled into a copy of the edit's header, so parameters and display settings come from
        // the editor.
        f.m_header = e.header;
        int r = CompileFormula(f, e.strSource, e.byKind, pOwner);
        if (r != 0)
            return r;
        if (!f.Flatten(blob)) {
            Report(200, 100);
            return -1;
        }
        // what the next start would refuse is not stored
        if (!Validate(blob.data(), blob.size())) {
            Report(200, 630, "指标公式数据有误,未保存!");
            return -1;
        }
    }
    // a save left unfinished is finished first, so that this one is made on top of it
    if (!FinishPending())
        return -1;

    // Taken after the pending save is finished, so a rollback returns the slots to that state.
    Snapshot snap = Take();
    Change ch;
    std::unique_ptr<Slot> fresh;
    int replacedAt = -1;
    Slot* s = exists ? m_aSlots[e.nIndex].get() : nullptr;
    bool persist = false;
    // refuse rolls back field edits only; it is used before any slot is added or removed.
    auto refuse = [&]() {
        Report(200, 630, "指标公式数据有误,未保存!");
        Restore(snap);
        return -1;
    };

    if (step == SAVE_SOURCE && builtin) {
        // a built-in formula keeps its stored blob; only changed parameter slots are written
        if (s->pFile && s->nFile >= kParamBytes && std::memcmp(s->pFile, blob.data(), kParamBytes) != 0) {
            std::vector<BYTE> file(s->pFile, s->pFile + s->nFile);
            std::memcpy(file.data(), blob.data(), kParamBytes);
            if (!s->bDamaged && !Validate(file.data(), file.size()))
                return refuse();
            s->pFile = Keep(std::move(file));
            persist = true;
        }
    } else if (step == SAVE_SOURCE) {
        WORD found = FindFormulaByName(e.strName);
        if (found != 0xFFFF && found != e.nIndex) {
            Report(100, 300, "指标ID重复");
            return -1;
        }
        // A new formula gets a fresh slot, which is appended to m_aSlots only when persisting.
        if (!s)
            s = (fresh = std::make_unique<Slot>()).get();
        if (exists && name != e.strName) {
            if (!PlanRename(*s, e.strName, ch, replacedAt)) {
                Restore(snap);
                return -1;
            }
            name = e.strName;
        }
        s->entry.byKind = e.byKind;
        s->entry.byAttr = static_cast<BYTE>(e.byAttr & ~kFormerNoBlob); // the blob is in the content file now
        Utf8ToField(e.strName, s->entry.szName, sizeof s->entry.szName);
        Utf8ToField(e.strDesc, s->entry.szDesc, sizeof s->entry.szDesc);
        s->entry.dwBase = 0;
        s->bDamaged = false;
        s->nFile = static_cast<DWORD>(blob.size());
        s->pFile = Keep(blob);
        // The source file is written only when the attributes are zero or include
        // kFormerProtected, and it is masked whenever they are nonzero.
        if (s->entry.byAttr == 0 || (s->entry.byAttr & kFormerProtected))
            ch.Put(name + ".sr", SideBytes(e.strSource, s->entry.byAttr != 0));
        persist = true;
    } else if (step == SAVE_SETTINGS && exists) {
        const BYTE* hdr = reinterpret_cast<const BYTE*>(&e.header);
        const BYTE* memBefore = s->pMem;
        // patch copies header bytes [from, to) from the edit into the file image, and into the run
        // image if there is one, as new kept buffers; equal bytes or a too-short file image leave
        // the slot alone.
        auto patch = [&](std::size_t from, std::size_t to) {
            if (!s->pFile || s->nFile < to || std::memcmp(s->pFile + from, hdr + from, to - from) == 0)
                return;
            std::vector<BYTE> file(s->pFile, s->pFile + s->nFile);
            std::memcpy(file.data() + from, hdr + from, to - from);
            s->pFile = Keep(std::move(file));
            if (s->pMem) {
                std::vector<BYTE> mem(s->pMem, s->pMem + s->nMem);
                std::memcpy(mem.data() + from, hdr + from, to - from);
                s->pMem = Keep(std::move(mem));
            }
            persist = true;
        };
        patch(0, kParamBytes);
        if (!builtin) {
            // the source as it is stored now, under the formula's present name
            std::string sourceBefore;
            // Read before any rename, while the source is still filed under the present name.
            const bool hadSource = ReadSource(IndexOf(s), sourceBefore);
            if (name != e.strName) {
                if (!PlanRename(*s, e.strName, ch, replacedAt)) {
                    Restore(snap);
                    return -1;
                }
                name = e.strName;
                persist = true;
            }
            // The masking state before this save, taken from the snapshot made before any edit.
            const bool wasMasked = snap.values[static_cast<std::size_t>(e.nIndex)].entry.byAttr != 0;
            if (s->entry.byKind != e.byKind || s->entry.byAttr != e.byAttr || GetDescription(IndexOf(s)) != e.strDesc)
                persist = true;
            s->entry.byKind = e.byKind;
            // kFormerNoBlob is kept from the entry, since a settings save moves no blob.
            s->entry.byAttr = static_cast<BYTE>((e.byAttr & ~kFormerNoBlob) | (s->entry.byAttr & kFormerNoBlob));
            Utf8ToField(e.strDesc, s->entry.szDesc, sizeof s->entry.szDesc);
            // the source file follows the protect box so that file and attribute agree
            if (hadSource && wasMasked != (s->entry.byAttr != 0) &&
                (s->entry.byAttr == 0 || (s->entry.byAttr & kFormerProtected)))
                ch.Put(name + ".sr", SideBytes(sourceBefore, s->entry.byAttr != 0));
        }
        patch(kDisplayFirst, kDisplayEnd); // the precision byte included
        // Damaged entries skip the file check; the run image is checked only when patch replaced
        // it.
        if (!s->bDamaged && s->pFile && !Validate(s->pFile, s->nFile))
            return refuse();
        if (s->pMem != memBefore && !Validate(s->pMem, s->nMem))
            return refuse();
    }
    if (e.bNotesChanged) {
        ch.Put(name + ".exp", Utf8ToGbk(e.strNotes));
        persist = true;
    }
    if (persist) {
        std::unique_ptr<Slot> replaced;
        if (replacedAt >= 0) {
            // The replaced formula's slot leaves m_aSlots before Persist, so the rewritten index
            // no longer holds it; on failure it goes back at the same place.
            replaced = std::move(m_aSlots[replacedAt]);
            m_aSlots.erase(m_aSlots.begin() + replacedAt);
        }
        if (fresh)
            m_aSlots.push_back(std::move(fresh));
        if (!Persist(ch)) {
            // A new formula was appended last, so pop_back removes it.
            if (!exists)
                m_aSlots.pop_back();
            if (replaced)
                m_aSlots.insert(m_aSlots.begin() + replacedAt, std::move(replaced));
            Restore(snap);
            return -1;
        }
        if (replaced)
            m_aRetired.push_back(std::move(replaced)); // a chart may still hold its view
    }
    if (s) {
        if (step == SAVE_SOURCE) {
            // the run uses the new compile; a built-in formula's stored blob stays as it was
            s->nMem = static_cast<DWORD>(blob.size());
            // A built-in formula runs from its own copy of the new compile; any other formula's
            // run image is the same kept buffer as its file image.
            s->pMem = builtin ? Keep(std::move(blob)) : const_cast<BYTE*>(s->pFile);
        }
        AttachSlot(*s);
    }
    if (how != SAVE_IMPORT && m_fnBroadcast)
        m_fnBroadcast(name);
    return 0;
}

bool CFormulaStore::WriteFormulaParams(int index, const FORMULAHEADER& h)
{
    if (index < 0 || index >= GetCount())
        return false;
    Slot& s = *m_aSlots[index];
    // Damaged or short entries are not rewritten.
    if (!s.pFile || s.bDamaged || s.nFile < kParamBytes)
        return false;
    std::vector<BYTE> file(s.pFile, s.pFile + s.nFile);
    // Only the parameter span is copied, into both images, and both copies are checked before
    // anything in the slot changes.
    std::memcpy(file.data(), &h, kParamBytes);
    std::vector<BYTE> mem(s.pMem, s.pMem + s.nMem);
    std::memcpy(mem.data(), &h, kParamBytes);
    if (!Validate(file.data(), file.size()) || !Validate(mem.data(), mem.size())) {
        Report(200, 630, "指标公式数据有误,未保存!");
        return false;
    }
    if (!FinishPending())
        return false;
    // A copy of the slot lets a failed persist put both image pointers back.
    Slot saved = s;
    s.pFile = Keep(std::move(file));
    s.pMem = Keep(std::move(mem));
    // An empty change still rewrites former.idx and former.con from the slots.
    Change ch;
    if (!Persist(ch)) {
        Report(200, 800, "打开文件former.con失败!");
        s = saved;
        return false;
    }
    AttachSlot(s);
    return true;
}

bool CFormulaStore::DeleteFormula(int index)
{
    // Built-in formulas cannot be deleted.
    if (index < 0 || index >= GetCount() || index < m_nBuiltin)
        return false;
    if (!FinishPending())
        return false;
    const std::string name = GetName(index);
    std::unique_ptr<Slot> removed = std::move(m_aSlots[index]);
    m_aSlots.erase(m_aSlots.begin() + index);
    Change ch;
    // Side files are deleted only under a name that can be a file name.
    if (IsValidFormulaName(name)) {
        ch.Del(name + ".sr");
        ch.Del(name + ".exp");
    }
    if (!Persist(ch)) {
        // On failure the slot goes back at its index and no file has changed.
        m_aSlots.insert(m_aSlots.begin() + index, std::move(removed));
        return false;
    }
    m_aRetired.push_back(std::move(removed)); // a chart may still hold its view until told
    return true;
}
