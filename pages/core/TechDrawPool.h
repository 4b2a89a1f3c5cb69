// The chart drawings kept between runs: "TechDraw.idx", a ring of 29-byte entries (a 23-byte chart key,
// the u32 offset and i16 length of the chart's block) behind a 16-byte header, and "TechDraw.dat", a
// pool of blocks of drawing records that starts again at 0 after 10000 bytes. A save replaces both as
// one (WriteFilesTogether: new files, a commit file, then the renames; loading finishes or drops a save
// a kill cut short), each ending with the save's generation: the index behind its entries, the data
// file behind its pool (with the pool's size). Halves of different generations, or one with and one
// without it, are no pool; files without either load as before. A damaged pool is refused whole and
// left as it is.
#pragma once
#include "platform/core/WinTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr DWORD TECHDRAW_MAGIC = 415;
constexpr DWORD TECHDRAW_DEFAULT_CAPACITY = 20;
constexpr DWORD TECHDRAW_MAX_CAPACITY = 200;
constexpr DWORD TECHDRAW_WRAP = 10000;
constexpr std::size_t DRAW_KEY_SIZE = 23;
constexpr std::size_t DRAW_ENTRY_SIZE = 29;
constexpr DWORD TECHDRAW_GEN_MARK = 0x4E474454; // "TDGN"
constexpr std::size_t DRAW_BLOCK_MAX = 32767;   // the i16 length of an entry
constexpr UINT DRAW_TOOL_TEXT = 32940;          // ID_DRAW_TEXT: its records carry their text

using DrawKey = std::array<BYTE, DRAW_KEY_SIZE>;
using DrawEntry = std::array<BYTE, DRAW_ENTRY_SIZE>;

// anchors of a tool: 2 for the two-point figures, 3 for the parallel lines and the channel, 1 for the
// one-click tools, 0 for the polyline and anything outside ID_DRAW_SEGMENT..ID_DRAW_TEXT
int GetToolPointCount(UINT tool);
// the size of the record that starts at p with left bytes after it; 0 when it is no sound record
// (unknown tool, a text without its zero, a record running past the end)
std::size_t DrawRecordSize(const BYTE* p, std::size_t left);
// a block cut into its records; false when any part of it is damaged (nothing is kept then)
bool SplitDrawBlock(const std::string& block, std::vector<std::string>& records);

class CTechDrawPool {
public:
    enum Result { LOADED, MISSING, DAMAGED };
    // Reads the index (the data file is only named). A missing index gives an empty ring of 20; a
    // damaged one (magic, capacity, count, offset or length out of range) is refused whole: the ring
    // stays empty and neither file is written this run. A full ring keeps every entry, oldest first.
    Result LoadIndex(const std::string& idxPath, const std::string& datPath);
    // The index as the exit writer leaves it: header and the valid entries oldest first; nothing
    // when the ring is empty or refused. true when nothing had to be written or it is in place.
    bool SaveIndex();
    std::string IndexBytes() const;

    // the records stored for a key; false (none) when its block is damaged: the pool is refused
    bool LoadDrawings(const DrawKey& key, std::vector<std::string>& records);
    // The key's block replaced by the records: in place when it fits, else appended at the append
    // offset. Every other entry whose block the write overlaps is dropped, so that no chart ever reads
    // another's records. false when nothing was written (refused pool, a block over 32767 bytes,
    // a file that cannot be written).
    bool SaveDrawings(const DrawKey& key, const std::vector<std::string>& records);

    // the ring slot holding key, newest first; -1 none
    int FindEntry(const DrawKey& key) const;
    int ValidCount() const;
    // Whether the cursor has gone round the ring: kept as a state, never read from the slot at the cursor,
    // which a block overwritten at the data area's wrap may have emptied while the ring is full.
    bool Wrapped() const { return m_bWrapped && !m_aRing.empty(); }
    static DWORD EntryOffset(const DrawEntry& e);
    static int EntryLength(const DrawEntry& e);
    void Reset();

    DWORD m_nCapacity = TECHDRAW_DEFAULT_CAPACITY;
    DWORD m_nCursor = 0;
    DWORD m_nAppend = 0;
    DWORD m_nGeneration = 0; // of the files as last read or written; 0 for files without one
    bool m_bWrapped = false;
    std::vector<DrawEntry> m_aRing;
    bool m_bRefused = false;
    std::string m_strIdx, m_strDat;
    std::string m_strLastMessage; // the refusal told the user (tests read it)
    // the continuous-use mask of the tools (profile [System] "工具画线", default 1: only the segment stays)
    DWORD m_nToolContinuous = 1;

private:
    void Refuse();
    // the index and this pool as one save of the next generation; the generation stays on failure
    bool WritePair(std::string dat);
};

// the pool of the running program (the frame loads it at creation; GUI thread)
CTechDrawPool& TechDrawPool();
