/*
 * Reads and writes the screen-layout file. The file is a 25-byte head (the 13-byte magic with its
 * NUL, a u32 written as 12, the saved width and height) followed by a depth-first tree of pane
 * records. Each record opens with its u32 length and u32 type. A leaf carries its pane code, page
 * record and an optional settings block and font; a split carries one size per child, and its
 * children follow it in order. ParseScreenFile builds the whole tree in a local layout and moves
 * it out only on success; Write emits the same order back.
 */
#include "market/ScreenFile.h"

#include <cstring>

namespace {
DWORD GetU32(const char* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}
void PutU32(std::string& s, DWORD v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// Walks the bytes from pos. why keeps the first failure together with the offset it happened at,
// and pos stays at the failing record.
struct Reader {
    std::string_view bytes;
    std::size_t pos = 0;
    std::string why;

    bool Fail(const std::string& text)
    {
        why = text + " at byte " + std::to_string(pos);
        return false;
    }

    // Reads the record at pos into n, and for a split its children recursively. The leaf bit is
    // tested first, so a type carrying both 0x400 and 0x200 reads as a leaf.
    bool Node(ScreenNode& n, int depth)
    {
        if (depth > kScreenMaxDepth)
            return Fail("panes nested too deep");
        const std::size_t left = bytes.size() - pos;
        if (left < 8)
            return Fail("pane record cut short");
        const DWORD len = GetU32(bytes.data() + pos);
        const DWORD type = GetU32(bytes.data() + pos + 4);
        if (len < 8 || len > left)
            return Fail("pane record length " + std::to_string(len) + " does not fit the file");
        const char* rec = bytes.data() + pos;
        // A leaf needs 30 bytes (8 of head, pane code at 8, page record at 10), plus 1317 for a
        // settings block and 60 for a font when their bits are set. Bytes past these, up to len,
        // are skipped.
        if (type & 0x400) {
            std::size_t need = 30;
            if (type & kScreenLeafBlock)
                need += kScreenBlockSize;
            if (type & kScreenLeafFont)
                need += kScreenFontSize;
            if (len < need)
                return Fail("pane record shorter than its contents");
            n = ScreenNode{};
            n.bLeaf = true;
            std::memcpy(&n.wPaneCode, rec + 8, 2);
            std::memcpy(&n.pv, rec + 10, sizeof(PvInfo));
            std::size_t at = 30;
            if (type & kScreenLeafBlock) {
                n.strBlock.assign(rec + at, kScreenBlockSize);
                at += kScreenBlockSize;
            }
            if (type & kScreenLeafFont) {
                n.bFont = true;
                std::memcpy(n.abFont.data(), rec + at, kScreenFontSize);
                // the height is the LOGFONT's first field: a pane font keeps to the page-font range
                int32_t height;
                std::memcpy(&height, n.abFont.data(), 4);
                height = ClampPageFontHeight(height);
                std::memcpy(n.abFont.data(), &height, 4);
            }
            pos += len;
            return true;
        }
        if (type & 0x200) {
            // The count derives from the length: len 16 gives 16 / 4 - 2 = 2 sizes. The record
            // holds only the sizes, so pos moves past it before the children are read from the
            // bytes that follow.
            const int count = static_cast<int>(len / 4) - 2;
            if (count < 2 || count > kScreenMaxSplit)
                return Fail("split of " + std::to_string(count) + " panes");
            n = ScreenNode{};
            n.bLeaf = false;
            n.bRows = (type & 1) != 0;
            for (int i = 0; i < count; ++i)
                n.aSizes.push_back(static_cast<int32_t>(GetU32(rec + 8 + 4 * i)));
            pos += len;
            n.aChildren.resize(count);
            for (ScreenNode& c : n.aChildren)
                if (!Node(c, depth + 1))
                    return false;
            return true;
        }
        return Fail("unknown pane record type " + std::to_string(type));
    }
};

void Write(std::string& out, const ScreenNode& n)
{
    if (n.bLeaf) {
        DWORD type = kScreenLeaf;
        std::string rec(30, '\0');
        std::memcpy(rec.data() + 8, &n.wPaneCode, 2);
        std::memcpy(rec.data() + 10, &n.pv, sizeof(PvInfo));
        // A block of any other length, including an empty one, is left out, and its bit stays
        // clear.
        if (n.strBlock.size() == static_cast<std::size_t>(kScreenBlockSize)) {
            type |= kScreenLeafBlock;
            rec += n.strBlock;
        }
        if (n.bFont) {
            type |= kScreenLeafFont;
            rec.append(reinterpret_cast<const char*>(n.abFont.data()), kScreenFontSize);
        }
        const DWORD len = static_cast<DWORD>(rec.size());
        std::memcpy(rec.data(), &len, 4);
        std::memcpy(rec.data() + 4, &type, 4);
        out += rec;
        return;
    }
    // A one-child split would read back as a count below 2, so the child is written in its place.
    if (n.aChildren.size() == 1) {
        Write(out, n.aChildren[0]);
        return;
    }
    PutU32(out, static_cast<DWORD>(8 + 4 * n.aChildren.size()));
    PutU32(out, n.bRows ? kScreenRows : kScreenColumns);
    for (std::size_t i = 0; i < n.aChildren.size(); ++i)
        PutU32(out, static_cast<DWORD>(i < n.aSizes.size() ? n.aSizes[i] : 0));
    for (const ScreenNode& c : n.aChildren)
        Write(out, c);
}
} // namespace

bool ParseScreenFile(std::string_view bytes, ScreenLayout& out, std::string& why)
{
    // The 13 compared bytes include the magic's terminating NUL. The u32 at 13 is written as 12
    // but is not checked.
    if (bytes.size() <= 13 || std::memcmp(bytes.data(), kScreenMagic, 13) != 0) {
        why = "not a screen file";
        return false;
    }
    if (bytes.size() < static_cast<std::size_t>(kScreenHeadSize)) {
        why = "screen file cut short";
        return false;
    }
    Reader r{bytes, kScreenHeadSize, {}};
    ScreenLayout l;
    l.nWidth = static_cast<int32_t>(GetU32(bytes.data() + 17));
    l.nHeight = static_cast<int32_t>(GetU32(bytes.data() + 21));
    if (!r.Node(l.root, 0)) {
        why = r.why;
        return false;
    }
    out = std::move(l);
    return true;
}

std::string BuildScreenFile(const ScreenLayout& layout)
{
    std::string out(kScreenMagic, 13);
    PutU32(out, 12);
    PutU32(out, static_cast<DWORD>(layout.nWidth));
    PutU32(out, static_cast<DWORD>(layout.nHeight));
    Write(out, layout.root);
    return out;
}

// For example, 300 at scale 1.5 gives 450, and 1 at scale 0.4 gives 0.4, which is raised to 1.
// Results are truncated and capped at 1000000.
int ScaleScreenSize(int32_t saved, double scale)
{
    const double v = static_cast<double>(saved) * scale;
    if (!(v >= 1.0)) // also a NaN from a saved area of 0
        return 1;
    return v > 1e6 ? 1000000 : static_cast<int>(v);
}
