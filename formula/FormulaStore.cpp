#include "formula/FormulaStore.h"

#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

constexpr std::size_t kParamBytes = 253;              // parameter slots and the byte after them
constexpr std::size_t kDisplayFirst = 252;            // display settings: 252 .. 302
constexpr std::size_t kDisplayEnd = 303;

std::string FieldName(const char* p, std::size_t n) { return FieldToUtf8(p, n); }

bool Terminated(const char* p, std::size_t n) { return std::memchr(p, 0, n) != nullptr; }

} // namespace

bool IsValidFormulaName(std::string_view name)
{
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    if (!IsValidUtf8(name)) return false;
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

std::string CFormulaStore::SourcePath(std::string_view name) const { return m_paths.strDir + std::string(name) + ".sr"; }
std::string CFormulaStore::NotesPath(std::string_view name) const { return m_paths.strDir + std::string(name) + ".exp"; }

const CFormulaBlob* CFormulaStore::GetFormula(int i) const
{
    if (i < 0 || i >= GetCount() || !m_aSlots[i]->bUsable) return nullptr;
    return &m_aSlots[i]->view;
}

WORD CFormulaStore::FindFormulaByName(std::string_view nameUtf8, FORMERINDEX* pOut) const
{
    char key[9];
    Utf8ToField(nameUtf8, key, sizeof key);
    for (int i = 0; i < GetCount() && i < 0xFFFF; ++i) {
        if (std::memcmp(m_aSlots[i]->entry.szName, key, sizeof key) == 0) {
            if (pOut) *pOut = m_aSlots[i]->entry;
            return static_cast<WORD>(i);
        }
    }
    return 0xFFFF;
}

void CFormulaStore::ClampBuiltin()
{
    if (m_bLoaded && (m_nBuiltin < 1 || m_nBuiltin > GetCount())) m_nBuiltin = GetCount();
}

BYTE* CFormulaStore::Keep(std::vector<BYTE> bytes)
{
    m_aKept.push_back(std::make_unique<std::vector<BYTE>>(std::move(bytes)));
    return m_aKept.back()->data();
}

int CFormulaStore::IndexOf(const Slot* s) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_aSlots[i].get() == s) return i;
    return -1;
}

void CFormulaStore::AttachSlot(Slot& s)
{
    s.bUsable = s.pMem != nullptr && s.view.AttachWritable(s.pMem, s.nMem);
}

bool CFormulaStore::LoadFormulaIndex()
{
    if (m_bLoaded) return true;
    m_bLoaded = true;
    std::string idx;
    if (!ReadFileBytes(m_paths.strIdx, idx)) {
        Report(200, 580, "打开文件former.idx失败!");
        return false;
    }
    const std::size_t count = std::min<std::size_t>(idx.size() / sizeof(FORMERINDEX), 0xFFFE);
    if (idx.size() % sizeof(FORMERINDEX) != 0 || idx.size() / sizeof(FORMERINDEX) > count) {
        m_bDamaged = true; // a torn last entry is dropped
        Report(200, 610, "former.idx长度不对");
    }
    if (count == 0) {
        Report(200, 590, "former.idx空!");
        ClampBuiltin();
        return false;
    }
    std::string con;
    if (!ReadFileBytes(m_paths.strCon, con)) Report(200, 600, "打开文件former.con失败!");
    m_aContent.assign(con.begin(), con.end());

    struct Range {
        std::uint64_t from, to;
        Slot* slot;
    };
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < count; ++i) {
        auto s = std::make_unique<Slot>();
        std::memcpy(&s->entry, idx.data() + i * sizeof(FORMERINDEX), sizeof(FORMERINDEX));
        s->entry.dwFormula = 0;
        FORMERINDEX& e = s->entry;
        bool sound = Terminated(e.szName, sizeof e.szName) && Terminated(e.szDesc, sizeof e.szDesc);
        if (sound && !(e.byAttr & kFormerNoBlob)) {
            const std::uint64_t end = static_cast<std::uint64_t>(e.dwOffset) + e.dwSize;
            sound = e.dwSize >= kFormulaHeaderSize && end <= m_aContent.size();
            if (sound) {
                BYTE* p = m_aContent.data() + e.dwOffset;
                // a blob written with another base is brought to offsets first
                if (e.dwBase != 0) sound = RelocateFormulaBlob(p, e.dwSize, -static_cast<std::int64_t>(e.dwBase));
                if (sound) {
                    e.dwBase = 0;
                    s->pFile = s->pMem = p;
                    s->nFile = s->nMem = e.dwSize;
                    AttachSlot(*s);
                    sound = s->bUsable;
                    if (sound) ranges.push_back({e.dwOffset, end, s.get()});
                }
            }
        }
        if (!sound) {
            s->pFile = s->pMem = nullptr;
            s->bUsable = false;
            m_bDamaged = true;
            Report(200, 610, "指标公式数据损坏: " + FieldName(e.szName, sizeof e.szName));
            continue; // left out: nothing of it can be used or written back
        }
        m_aSlots.push_back(std::move(s));
    }
    // two entries sharing bytes would corrupt each other on the next save
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].from < ranges[i - 1].to) {
            Slot* bad = ranges[i].slot;
            m_bDamaged = true;
            Report(200, 610, "指标公式数据损坏: " + FieldName(bad->entry.szName, 9));
            m_aSlots.erase(std::find_if(m_aSlots.begin(), m_aSlots.end(), [&](auto& p) { return p.get() == bad; }));
            ranges[i].to = std::max(ranges[i].to, ranges[i - 1].to);
        }
    }
    ClampBuiltin();
    return !m_aSlots.empty();
}

bool CFormulaStore::Persist()
{
    MakeDirs(m_paths.strDir);
    if (m_bDamaged && !m_bBackedUp) {
        // the damaged originals are kept aside before anything replaces them
        std::string bytes;
        if (ReadFileBytes(m_paths.strIdx, bytes)) WriteFileAtomic(m_paths.strIdx + ".bak", bytes);
        if (ReadFileBytes(m_paths.strCon, bytes)) WriteFileAtomic(m_paths.strCon + ".bak", bytes);
        m_bBackedUp = true;
    }
    std::string con, idx;
    std::vector<FORMERINDEX> entries;
    for (auto& s : m_aSlots) {
        FORMERINDEX e = s->entry;
        e.dwFormula = 0;
        if (!(e.byAttr & kFormerNoBlob) && s->pFile) {
            e.dwOffset = static_cast<DWORD>(con.size());
            e.dwSize = s->nFile;
            e.dwBase = 0;
            con.append(reinterpret_cast<const char*>(s->pFile), s->nFile);
        }
        entries.push_back(e);
        idx.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    if (!WriteFileAtomic(m_paths.strCon, con)) {
        Report(200, 550, "打开文件former.con失败!");
        return false;
    }
    if (!WriteFileAtomic(m_paths.strIdx, idx)) {
        Report(200, 540, "打开文件former.idx失败!");
        return false;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) m_aSlots[i]->entry = entries[i];
    return true;
}

bool CFormulaStore::WriteSideFile(const std::string& path, std::string_view utf8, bool masked) const
{
    std::string bytes = Utf8ToGbk(utf8);
    if (masked)
        for (char& c : bytes) c = static_cast<char>(static_cast<BYTE>(c) ^ m_byMask);
    return WriteFileAtomic(path, bytes);
}

bool CFormulaStore::ReadSource(int index, std::string& utf8) const
{
    if (index < 0 || index >= GetCount()) return false;
    std::string bytes;
    if (!ReadFileBytes(SourcePath(GetName(index)), bytes)) return false;
    if (GetEntry(index).byAttr != 0)
        for (char& c : bytes) c = static_cast<char>(static_cast<BYTE>(c) ^ m_byMask);
    utf8 = GbkToUtf8(bytes);
    return true;
}

bool CFormulaStore::ReadNotes(int index, std::string& utf8) const
{
    if (index < 0 || index >= GetCount()) return false;
    std::string bytes;
    if (!ReadFileBytes(NotesPath(GetName(index)), bytes)) return false;
    utf8 = GbkToUtf8(bytes);
    return true;
}

bool CFormulaStore::GetUsageNotes(std::string_view nameUtf8, std::string& text, std::string& title) const
{
    WORD i = FindFormulaByName(nameUtf8);
    if (i == 0xFFFF || !ReadNotes(i, text)) return false;
    title = std::string(nameUtf8) + " 指标用法注释";
    return true;
}

bool CFormulaStore::Rename(Slot& slot, const std::string& newName)
{
    const std::string oldName = FieldName(slot.entry.szName, 9);
    if (oldName == newName) return true;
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
    namespace fs = std::filesystem;
    const std::string from[2] = {MapPath(SourcePath(oldName)), MapPath(NotesPath(oldName))};
    const std::string to[2] = {MapPath(SourcePath(newName)), MapPath(NotesPath(newName))};
    std::error_code ec;
    if (!replaceOther && (fs::exists(to[0], ec) || fs::exists(to[1], ec))) {
        // files of that name that no formula owns: never overwritten unasked
        if (!m_fnConfirm || !m_fnConfirm("文件" + newName + "已存在,是否覆盖?")) {
            Report(100, 300, "公式源文件改名失败!");
            return false;
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (fs::exists(from[k], ec)) {
            fs::rename(from[k], to[k], ec);
            if (ec) {
                Report(100, 300, "公式源文件改名失败!");
                return false;
            }
        } else {
            fs::remove(to[k], ec); // an unowned file must not become this formula's
        }
    }
    if (replaceOther) {
        m_aRetired.push_back(std::move(m_aSlots[other]));
        m_aSlots.erase(m_aSlots.begin() + other);
    }
    Utf8ToField(newName, slot.entry.szName, sizeof slot.entry.szName);
    return true;
}

int CFormulaStore::SaveFormula(const FORMULAEDIT& e, int how, CFormulaCompileOwner* pOwner)
{
    m_bLoaded = true;
    if (!IsValidFormulaName(e.strName)) {
        Report(100, 300, "指标名称不合法");
        return -1;
    }
    const bool exists = e.nIndex >= 0 && e.nIndex < GetCount();
    const bool builtin = exists && e.nIndex < m_nBuiltin;
    const int step = how == SAVE_IMPORT ? SAVE_SOURCE : how;
    std::string name = exists ? GetName(e.nIndex) : e.strName;

    if (step == SAVE_SOURCE) {
        CFormula f;
        f.m_header = e.header;
        int r = CompileFormula(f, e.strSource, e.byKind, pOwner);
        if (r != 0) return r;
        std::vector<BYTE> blob;
        if (!f.Flatten(blob)) {
            Report(200, 100);
            return -1;
        }
        if (builtin) {
            // a built-in formula keeps its stored blob; only changed parameter slots are written
            Slot& s = *m_aSlots[e.nIndex];
            if (s.pFile && std::memcmp(s.pFile, blob.data(), kParamBytes) != 0) {
                std::vector<BYTE> file(s.pFile, s.pFile + s.nFile);
                std::memcpy(file.data(), blob.data(), kParamBytes);
                const BYTE* old = s.pFile;
                s.pFile = Keep(std::move(file));
                if (!Persist()) {
                    s.pFile = old;
                    return -1;
                }
            }
            s.nMem = static_cast<DWORD>(blob.size());
            s.pMem = Keep(std::move(blob));
            AttachSlot(s);
        } else {
            WORD found = FindFormulaByName(e.strName);
            if (found != 0xFFFF && found != e.nIndex) {
                Report(100, 300, "指标ID重复");
                return -1;
            }
            std::unique_ptr<Slot> fresh;
            Slot* s = exists ? m_aSlots[e.nIndex].get() : (fresh = std::make_unique<Slot>()).get();
            if (exists && name != e.strName) {
                if (!Rename(*s, e.strName)) return -1; // may remove another entry: indexes move
                name = e.strName;
            }
            Slot saved = *s;
            s->entry.byKind = e.byKind;
            s->entry.byAttr = e.byAttr;
            Utf8ToField(e.strName, s->entry.szName, sizeof s->entry.szName);
            Utf8ToField(e.strDesc, s->entry.szDesc, sizeof s->entry.szDesc);
            s->nFile = s->nMem = static_cast<DWORD>(blob.size());
            s->pFile = s->pMem = Keep(std::move(blob));
            s->entry.byAttr &= static_cast<BYTE>(~kFormerNoBlob); // the blob is in the content file now
            if (fresh) m_aSlots.push_back(std::move(fresh));
            if (!Persist()) {
                if (!exists) m_aSlots.pop_back();
                else *s = saved;
                return -1;
            }
            AttachSlot(*s);
            if (s->entry.byAttr == 0 || (s->entry.byAttr & kFormerProtected))
                WriteSideFile(SourcePath(name), e.strSource, s->entry.byAttr != 0);
        }
    } else if (step == SAVE_SETTINGS && exists) {
        Slot& s = *m_aSlots[e.nIndex];
        const BYTE* hdr = reinterpret_cast<const BYTE*>(&e.header);
        Slot saved = s;
        bool changed = false;
        auto patch = [&](std::size_t from, std::size_t to) {
            if (!s.pFile || std::memcmp(s.pFile + from, hdr + from, to - from) == 0) return;
            std::vector<BYTE> file(s.pFile, s.pFile + s.nFile);
            std::memcpy(file.data() + from, hdr + from, to - from);
            s.pFile = Keep(std::move(file));
            std::vector<BYTE> mem(s.pMem, s.pMem + s.nMem);
            std::memcpy(mem.data() + from, hdr + from, to - from);
            s.pMem = Keep(std::move(mem));
            changed = true;
        };
        patch(0, kParamBytes);
        std::string sourceBefore;
        bool hadSource = false;
        if (!builtin) {
            if (name != e.strName) {
                if (!Rename(s, e.strName)) return -1;
                name = e.strName;
            }
            hadSource = ReadSource(IndexOf(&s), sourceBefore);
            const bool wasMasked = s.entry.byAttr != 0;
            if (s.entry.byKind != e.byKind || s.entry.byAttr != e.byAttr || GetDescription(IndexOf(&s)) != e.strDesc
                || saved.entry.szName != std::string_view(s.entry.szName))
                changed = true;
            s.entry.byKind = e.byKind;
            s.entry.byAttr = e.byAttr;
            Utf8ToField(e.strDesc, s.entry.szDesc, sizeof s.entry.szDesc);
            // the source file follows the protect box so that file and attribute agree
            if (hadSource && wasMasked != (s.entry.byAttr != 0)) {
                if (s.entry.byAttr == 0 || (s.entry.byAttr & kFormerProtected))
                    WriteSideFile(SourcePath(name), sourceBefore, s.entry.byAttr != 0);
            }
        }
        patch(kDisplayFirst, kDisplayEnd); // the precision byte included
        if (changed) {
            AttachSlot(s);
            if (!Persist()) {
                s = saved;
                AttachSlot(s);
                return -1;
            }
        }
    }
    if (e.bNotesChanged) WriteSideFile(NotesPath(name), e.strNotes, false);
    if (how != SAVE_IMPORT && m_fnBroadcast) m_fnBroadcast(name);
    return 0;
}

bool CFormulaStore::WriteFormulaParams(int index, const FORMULAHEADER& h)
{
    if (index < 0 || index >= GetCount()) return false;
    Slot& s = *m_aSlots[index];
    if (!s.pFile) return false;
    Slot saved = s;
    std::vector<BYTE> file(s.pFile, s.pFile + s.nFile);
    std::memcpy(file.data(), &h, kParamBytes);
    s.pFile = Keep(std::move(file));
    std::vector<BYTE> mem(s.pMem, s.pMem + s.nMem);
    std::memcpy(mem.data(), &h, kParamBytes);
    s.pMem = Keep(std::move(mem));
    if (!Persist()) {
        Report(200, 800, "打开文件former.con失败!");
        s = saved;
        return false;
    }
    AttachSlot(s);
    return true;
}

bool CFormulaStore::DeleteFormula(int index)
{
    if (index < 0 || index >= GetCount() || index < m_nBuiltin) return false;
    const std::string name = GetName(index);
    std::unique_ptr<Slot> removed = std::move(m_aSlots[index]);
    m_aSlots.erase(m_aSlots.begin() + index);
    if (!Persist()) {
        m_aSlots.insert(m_aSlots.begin() + index, std::move(removed));
        return false;
    }
    m_aRetired.push_back(std::move(removed)); // a chart may still hold its view until told
    RemoveFile(SourcePath(name));
    RemoveFile(NotesPath(name));
    return true;
}
