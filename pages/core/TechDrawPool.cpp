#include "pages/core/TechDrawPool.h"

#include "platform/core/FileIO.h"
#include "platform/core/Resource.h"
#include "platform/core/MsgBox.h"

#include <algorithm>
#include <cstring>

CTechDrawPool& TechDrawPool()
{
    static CTechDrawPool s_pool;
    return s_pool;
}

namespace {
DWORD U32At(const BYTE* p)
{
    DWORD v = 0;
    std::memcpy(&v, p, 4);
    return v;
}
void PutU32At(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }
void PutU32(std::string& s, std::size_t at, DWORD v) { std::memcpy(s.data() + at, &v, 4); }
std::string U32Bytes(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Both files of a save end with the save's generation, so an index and a data file of different saves
// are never read as a pair; files without it (written before it existed) pair as they always did.
// The index: the mark and the generation right behind its entries.
DWORD IndexGeneration(const std::string& idx, DWORD count)
{
    const std::size_t at = 16 + static_cast<std::size_t>(count) * DRAW_ENTRY_SIZE;
    const BYTE* p = reinterpret_cast<const BYTE*>(idx.data());
    return idx.size() == at + 8 && U32At(p + at) == TECHDRAW_GEN_MARK ? U32At(p + at + 4) : 0;
}

// The data file: the mark, the generation and the size of the pool before them, at its end; taken off
// the pool here.
DWORD TakeDataGeneration(std::string& dat)
{
    if (dat.size() < 12)
        return 0;
    const std::size_t at = dat.size() - 12;
    const BYTE* p = reinterpret_cast<const BYTE*>(dat.data()) + at;
    if (U32At(p) != TECHDRAW_GEN_MARK || U32At(p + 8) != at)
        return 0;
    const DWORD gen = U32At(p + 4);
    dat.resize(at);
    return gen;
}
} // namespace

int GetToolPointCount(UINT tool)
{
    if ((tool >= ID_DRAW_SEGMENT && tool <= ID_DRAW_RECT) || (tool >= ID_DRAW_GOLDEN && tool <= ID_DRAW_SPEED) ||
        (tool >= ID_DRAW_ELLIPSE && tool <= ID_DRAW_CYCLE))
        return 2;
    if (tool == ID_DRAW_PARALLEL || tool == ID_DRAW_CHANNEL)
        return 3;
    if (tool == ID_DRAW_FIBONACCI || (tool >= ID_DRAW_HLINE && tool <= ID_DRAW_TEXT))
        return 1;
    return 0;
}

std::size_t DrawRecordSize(const BYTE* p, std::size_t left)
{
    if (left < 9)
        return 0;
    const UINT tool = U32At(p);
    std::size_t size = 0;
    if (tool == DRAW_TOOL_TEXT) {
        size = static_cast<std::size_t>(p[8]) + 36;
        // the text ends with its zero
        if (size > left || p[size - 1] != 0)
            return 0;
        return size;
    }
    const int n = GetToolPointCount(tool);
    if (n == 0) // the polyline is never stored, nor is anything outside the tools
        return 0;
    size = 9 + 10 * static_cast<std::size_t>(n);
    return size <= left ? size : 0;
}

bool SplitDrawBlock(const std::string& block, std::vector<std::string>& records)
{
    std::vector<std::string> out;
    const BYTE* p = reinterpret_cast<const BYTE*>(block.data());
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t n = DrawRecordSize(p + at, block.size() - at);
        if (n == 0)
            return false;
        out.push_back(block.substr(at, n));
        at += n;
    }
    records.insert(records.end(), out.begin(), out.end());
    return true;
}

DWORD CTechDrawPool::EntryOffset(const DrawEntry& e) { return U32At(e.data() + 23); }

int CTechDrawPool::EntryLength(const DrawEntry& e)
{
    std::int16_t n = 0;
    std::memcpy(&n, e.data() + 27, 2);
    return n;
}

void CTechDrawPool::Reset()
{
    m_nCapacity = TECHDRAW_DEFAULT_CAPACITY;
    m_nCursor = m_nAppend = 0;
    m_nGeneration = 0;
    m_bWrapped = false;
    m_aRing.assign(m_nCapacity, DrawEntry{});
    m_bRefused = false;
    m_strLastMessage.clear();
}

void CTechDrawPool::Refuse()
{
    m_nCapacity = TECHDRAW_DEFAULT_CAPACITY;
    m_nCursor = m_nAppend = 0;
    m_bWrapped = false;
    m_aRing.assign(m_nCapacity, DrawEntry{});
    if (m_bRefused)
        return;
    // nothing of a damaged pool is read or written again this run: the user's files stay as they are
    m_bRefused = true;
    m_strLastMessage = "画线数据文件有误！";
    AfxMessageBox(m_strLastMessage.c_str());
}

CTechDrawPool::Result CTechDrawPool::LoadIndex(const std::string& idxPath, const std::string& datPath)
{
    Reset();
    m_strIdx = idxPath;
    m_strDat = datPath;
    // a save a kill cut short is finished (or dropped) before either file is read
    SettleFilesTogether({idxPath, datPath});
    std::string bytes;
    if (!ReadFileBytes(idxPath, bytes))
        return MISSING;
    const BYTE* p = reinterpret_cast<const BYTE*>(bytes.data());
    if (bytes.size() < 16) {
        Refuse();
        return DAMAGED;
    }
    const DWORD cap = U32At(p + 4), count = U32At(p + 8), append = U32At(p + 12);
    if (U32At(p) != TECHDRAW_MAGIC || cap < 1 || cap > TECHDRAW_MAX_CAPACITY || count > cap || append > TECHDRAW_WRAP ||
        bytes.size() < 16 + static_cast<std::size_t>(count) * DRAW_ENTRY_SIZE) {
        Refuse();
        return DAMAGED;
    }
    m_nCapacity = cap;
    m_aRing.assign(cap, DrawEntry{});
    for (DWORD i = 0; i < count; ++i) {
        DrawEntry& e = m_aRing[i];
        std::memcpy(e.data(), p + 16 + i * DRAW_ENTRY_SIZE, DRAW_ENTRY_SIZE);
        const int len = EntryLength(e);
        if (e[0] != 0 && (len < 0 || EntryOffset(e) > TECHDRAW_WRAP + DRAW_BLOCK_MAX)) {
            Refuse();
            return DAMAGED;
        }
    }
    // an index and a data file of different saves (put together outside the program) are no pool: the
    // older index would read the newer blocks as its own, deleted drawings coming back
    const DWORD gen = IndexGeneration(bytes, count);
    std::string dat;
    if (ReadFileBytes(datPath, dat) && TakeDataGeneration(dat) != gen) {
        Refuse();
        return DAMAGED;
    }
    m_nGeneration = gen;
    // a full ring was written oldest first: its next entry takes the oldest slot, 0
    m_nCursor = count == cap ? 0 : count;
    m_bWrapped = count == cap;
    m_nAppend = append;
    return LOADED;
}

int CTechDrawPool::ValidCount() const
{
    if (m_aRing.empty())
        return 0;
    return Wrapped() ? static_cast<int>(m_nCapacity) : static_cast<int>(m_nCursor);
}

std::string CTechDrawPool::IndexBytes() const
{
    const int n = ValidCount();
    std::string out(16, '\0');
    PutU32(out, 0, TECHDRAW_MAGIC);
    PutU32(out, 4, m_nCapacity);
    PutU32(out, 8, static_cast<DWORD>(n));
    PutU32(out, 12, m_nAppend);
    auto add = [&](DWORD from, DWORD to) {
        for (DWORD i = from; i < to; ++i)
            out.append(reinterpret_cast<const char*>(m_aRing[i].data()), DRAW_ENTRY_SIZE);
    };
    if (Wrapped()) {
        add(m_nCursor, m_nCapacity);
        add(0, m_nCursor);
    } else {
        add(0, m_nCursor);
    }
    if (m_nGeneration != 0)
        out += U32Bytes(TECHDRAW_GEN_MARK) + U32Bytes(m_nGeneration);
    return out;
}

bool CTechDrawPool::WritePair(std::string dat)
{
    const DWORD old = m_nGeneration;
    m_nGeneration = old == 0xFFFFFFFFu ? 1 : old + 1;
    const DWORD pool = static_cast<DWORD>(dat.size());
    dat += U32Bytes(TECHDRAW_GEN_MARK) + U32Bytes(m_nGeneration) + U32Bytes(pool);
    std::vector<FileImage> files(2);
    files[0] = {m_strIdx, IndexBytes()};
    files[1] = {m_strDat, std::move(dat)};
    const bool ok = WriteFilesTogether(files);
    if (!ok)
        m_nGeneration = old;
    return ok;
}

bool CTechDrawPool::SaveIndex()
{
    if (m_bRefused || m_strIdx.empty() || ValidCount() == 0)
        return true;
    std::string old;
    const std::string bytes = IndexBytes();
    if (ReadFileBytes(m_strIdx, old) && old == bytes)
        return true;
    // a changed index goes with its data file under a new generation, so no other index of the
    // same generation can be paired with it
    std::string dat;
    if (ReadFileBytes(m_strDat, dat)) {
        TakeDataGeneration(dat);
        return WritePair(std::move(dat));
    }
    return WriteFileAtomic(m_strIdx, bytes);
}

int CTechDrawPool::FindEntry(const DrawKey& key) const
{
    const int n = ValidCount();
    int slot = static_cast<int>(m_nCursor);
    for (int k = 0; k < n; ++k) {
        slot = slot == 0 ? static_cast<int>(m_nCapacity) - 1 : slot - 1;
        const DrawEntry& e = m_aRing[static_cast<std::size_t>(slot)];
        if (e[0] != 0 && std::memcmp(e.data(), key.data(), DRAW_KEY_SIZE) == 0)
            return slot;
    }
    return -1;
}

bool CTechDrawPool::LoadDrawings(const DrawKey& key, std::vector<std::string>& records)
{
    if (m_bRefused)
        return false;
    const int slot = FindEntry(key);
    if (slot < 0)
        return true;
    const DrawEntry& e = m_aRing[static_cast<std::size_t>(slot)];
    const int len = EntryLength(e);
    if (len == 0)
        return true;
    std::string dat;
    if (!ReadFileBytes(m_strDat, dat))
        return true; // no pool yet: nothing stored
    // a data file another save wrote since the index was read is no longer this index's
    if (TakeDataGeneration(dat) != m_nGeneration) {
        Refuse();
        return false;
    }
    const std::size_t off = EntryOffset(e);
    if (off + static_cast<std::size_t>(len) > dat.size() ||
        !SplitDrawBlock(dat.substr(off, static_cast<std::size_t>(len)), records)) {
        Refuse();
        return false;
    }
    return true;
}

bool CTechDrawPool::SaveDrawings(const DrawKey& key, const std::vector<std::string>& records)
{
    if (m_bRefused || m_strDat.empty() || key[0] == 0)
        return false;
    if (m_aRing.size() != m_nCapacity)
        m_aRing.assign(m_nCapacity, DrawEntry{});
    // the entry is found again by its key: a slot kept from loading may have gone to another chart since
    int slot = FindEntry(key);
    if (records.empty() && slot < 0)
        return true;
    std::string block;
    for (const std::string& r : records)
        block += r;
    if (block.size() > DRAW_BLOCK_MAX) {
        // the length field cannot describe it: the stored block stays as it was
        m_strLastMessage = "画线过多,未能保存!";
        AfxMessageBox(m_strLastMessage.c_str());
        return false;
    }
    const int len = static_cast<int>(block.size());
    DWORD off = 0;
    DWORD append = m_nAppend;
    if (slot >= 0 && EntryLength(m_aRing[static_cast<std::size_t>(slot)]) >= len) {
        off = EntryOffset(m_aRing[static_cast<std::size_t>(slot)]);
    } else {
        off = append;
        append += static_cast<DWORD>(len);
        if (append > TECHDRAW_WRAP)
            append = 0;
    }
    std::string dat;
    ReadFileBytes(m_strDat, dat);
    TakeDataGeneration(dat);
    if (len > 0) {
        if (dat.size() < off + static_cast<std::size_t>(len))
            dat.resize(off + static_cast<std::size_t>(len), '\0');
        std::memcpy(dat.data() + off, block.data(), block.size());
    }
    // the ring as it was, should the files not take the change
    const std::vector<DrawEntry> oldRing = m_aRing;
    const DWORD oldCursor = m_nCursor, oldAppend = m_nAppend;
    const bool oldWrapped = m_bWrapped;
    m_nAppend = append;
    if (len > 0)
        for (std::size_t i = 0; i < m_aRing.size(); ++i) {
            DrawEntry& e = m_aRing[i];
            if (static_cast<int>(i) == slot || e[0] == 0)
                continue;
            const DWORD eo = EntryOffset(e);
            const int el = EntryLength(e);
            if (el > 0 && eo < off + static_cast<DWORD>(len) && off < eo + static_cast<DWORD>(el))
                e = DrawEntry{}; // its block is overwritten: the chart has no stored drawings any more
        }
    if (slot < 0) {
        slot = static_cast<int>(m_nCursor);
        m_nCursor = (m_nCursor + 1) % m_nCapacity;
        if (m_nCursor == 0)
            m_bWrapped = true;
    }
    DrawEntry& e = m_aRing[static_cast<std::size_t>(slot)];
    std::memcpy(e.data(), key.data(), DRAW_KEY_SIZE);
    PutU32At(e.data() + 23, off);
    const std::int16_t l16 = static_cast<std::int16_t>(len);
    std::memcpy(e.data() + 27, &l16, 2);
    // A changed block goes with its index as one (a kill between the two would pair an old index with
    // the new blocks, and a shortened block would bring deleted drawings back); an emptied entry
    // changes the index, with the data file as it is.
    const bool ok = len > 0 ? WritePair(std::move(dat)) : SaveIndex();
    if (!ok) {
        m_aRing = oldRing;
        m_nCursor = oldCursor;
        m_nAppend = oldAppend;
        m_bWrapped = oldWrapped;
        const std::string& file = len > 0 ? m_strDat : m_strIdx;
        m_strLastMessage = SaveFailureText("画线未能保存!", file);
        ShowSaveFailure("画线未能保存!", file);
    }
    return ok;
}
