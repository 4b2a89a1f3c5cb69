// The after-hours download block: writer for the station, checked reader for the import.
#include "charts/core/DownloadBlock.h"

#include <cstdint>
#include <cstring>

namespace {

// Both 16-bit helpers put the low byte first, so the block is little-endian on any host; U32
// copies in host order.
void PutU16(std::string& s, WORD v)
{
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    s.append(b, 2);
}
WORD U16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
std::uint32_t U32(const BYTE* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// DAY and DAY2 both merge into the day file; information kinds give 0.
int DownloadKindPeriodCode(WORD kind)
{
    switch (kind) {
    case DLKIND_DAY:
    case DLKIND_DAY2:
        return 0x90;
    case DLKIND_MIN5:
        return 0x40;
    case DLKIND_MIN15:
        return 0x50;
    case DLKIND_MIN30:
        return 0x60;
    case DLKIND_MIN60:
        return 0x70;
    case DLKIND_MIN120:
        return 0x80;
    case DLKIND_WEEK:
        return 0xA0;
    case DLKIND_MONTH:
        return 0xB0;
    default:
        return 0;
    }
}

// The 10-byte head: type with bit 15, four zero bytes, and a zero count at +8 that Bytes()
// patches.
CDownloadBlockWriter::CDownloadBlockWriter(WORD kind)
{
    PutU16(m_strBuf, DL_ASKTYPE);
    PutU16(m_strBuf, static_cast<WORD>(kind | DL_BLOCK_FLAG));
    m_strBuf.append(4, '\0');
    PutU16(m_strBuf, 0);
}

// The cap keeps the count within the signed 16 bits the reader takes from +8; 32768 would read as
// negative, that is, cut.
bool CDownloadBlockWriter::Room() { return m_nCount < DL_MAX_ITEMS; }

bool CDownloadBlockWriter::AddKLineItem(const BYTE* key7, const Bar* bars, int n)
{
    // All checks come before any append, so a refused item leaves the block as it was; n = 0 with
    // null bars writes a key and a zero count.
    if (n < 0 || n > DL_MAX_RECORDS || !Room() || (n > 0 && !bars))
        return false;
    m_strBuf.append(reinterpret_cast<const char*>(key7), 7);
    PutU16(m_strBuf, static_cast<WORD>(n));
    m_strBuf.reserve(m_strBuf.size() + static_cast<std::size_t>(n) * DownloadRecordSize(key7[0]));
    for (int i = 0; i < n; ++i)
        AppendHisRecord(m_strBuf, bars[i], key7[0], 0);
    ++m_nCount;
    return true;
}

bool CDownloadBlockWriter::AddRawKLineItem(const BYTE* key7, const void* records, int n)
{
    if (n < 0 || n > DL_MAX_RECORDS || !Room() || (n > 0 && !records))
        return false;
    m_strBuf.append(reinterpret_cast<const char*>(key7), 7);
    PutU16(m_strBuf, static_cast<WORD>(n));
    // Copies n times the market's record size as they stand; records must hold that many bytes.
    m_strBuf.append(static_cast<const char*>(records), static_cast<std::size_t>(n) * DownloadRecordSize(key7[0]));
    ++m_nCount;
    return true;
}

bool CDownloadBlockWriter::AddInfoItem(const BYTE* key7, std::string_view text)
{
    if (!Room() || text.size() > 0x7FFFFFFFu)
        return false;
    m_strBuf.append(reinterpret_cast<const char*>(key7), 7);
    // 7 + 6 + 4 bytes make the 17-byte head the reader expects; the length goes in host byte
    // order.
    m_strBuf.append(6, '\0');
    const std::uint32_t len = static_cast<std::uint32_t>(text.size());
    m_strBuf.append(reinterpret_cast<const char*>(&len), 4);
    m_strBuf.append(text);
    ++m_nCount;
    return true;
}

const std::string& CDownloadBlockWriter::Bytes()
{
    // Rewrites the count on each call, so items added after an earlier Bytes() are counted too.
    m_strBuf[8] = static_cast<char>(m_nCount & 0xFF);
    m_strBuf[9] = static_cast<char>(m_nCount >> 8);
    return m_strBuf;
}

std::string CDownloadBlockWriter::Take()
{
    Bytes();
    std::string out;
    out.swap(m_strBuf);
    return out;
}

CDownloadBlockReader::CDownloadBlockReader(const void* block, std::size_t len)
    : m_p(static_cast<const BYTE*>(block)), m_nLen(block ? len : 0)
{
    // A null block, fewer than 10 bytes, or a type without bit 15 leaves Valid() false and Next()
    // returning false.
    if (m_nLen < DL_BLOCK_HEAD)
        return;
    const WORD type = U16(m_p + 2);
    if (!(type & DL_BLOCK_FLAG))
        return;
    m_bValid = true;
    m_wKind = static_cast<WORD>(type & 0x7FFF);
    m_nDeclared = static_cast<std::int16_t>(U16(m_p + 8));
    m_bCut = m_nDeclared < 0;
}

bool CDownloadBlockReader::Next(DLITEM& item)
{
    if (!m_bValid || m_bCut || m_nRead >= m_nDeclared)
        return false;
    // m_nPos never passes m_nLen because each item's size is checked against left before it is
    // added, so this subtraction cannot wrap.
    const std::size_t left = m_nLen - m_nPos;
    const BYTE* p = m_p + m_nPos;
    item = DLITEM{};
    item.pKey = p;
    if ((m_wKind & 0xFF00) == 0x0300) {
        if (left < DL_INFO_ITEM_HEAD) {
            m_bCut = true;
            return false;
        }
        const std::uint32_t textLen = U32(p + 13);
        // The head check above keeps left - 17 from wrapping; with 20 bytes left a text length of
        // 4 exceeds 3 and the block is cut.
        if (textLen > left - DL_INFO_ITEM_HEAD) {
            m_bCut = true;
            return false;
        }
        item.pData = p + DL_INFO_ITEM_HEAD;
        item.nDataLen = textLen;
        item.nSize = DL_INFO_ITEM_HEAD + textLen;
    } else if ((m_wKind & 0xFF00) == 0x0100) {
        if (left < DL_KLINE_ITEM_HEAD) {
            m_bCut = true;
            return false;
        }
        const std::size_t n = U16(p + 7);
        // At most 65535 x 40 bytes, so the product cannot overflow.
        const std::size_t bytes = n * DownloadRecordSize(p[0]);
        if (bytes > left - DL_KLINE_ITEM_HEAD) {
            m_bCut = true;
            return false;
        }
        item.nRecords = static_cast<int>(n);
        item.pData = p + DL_KLINE_ITEM_HEAD;
        item.nDataLen = bytes;
        item.nSize = DL_KLINE_ITEM_HEAD + bytes;
    } else {
        // no other kind is read item by item
        return false;
    }
    m_nPos += item.nSize;
    ++m_nRead;
    return true;
}
