// The after-hours download block: the content of one piece of the after-hours transfer, stored whole
// as one numbered .tmp file and later imported into the local data files (AfterHoursImport.h).
// Little-endian, packed:
//   +0 u16 (the transfer's AskType 0xDFFF; not read)   +2 u16 type: bit 15 set, type & 0x7FFF = content kind
//   +4 u32 (not read)                                  +8 i16 item count      +10 the items, one after the other
// K-line item: 7-byte security key, u16 record count n at 7, from 9 n records of 40 bytes (stock day
//   records, market byte below 0x30: yyyymmdd, open, high, low, close, amount, volume, 3 x 0) or 28 bytes
//   (bars: time less the contract's daily offset, open, high, low, close, volume, extra); ascending by time.
// Information item: 7-byte key, 6 bytes not read, u32 text length L at 13, L bytes of text from 17.
// The station builds its pieces with CDownloadBlockWriter; the import reads them with
// CDownloadBlockReader, which checks every count and length against the block.
#pragma once
#include "charts/core/KLineCore.h"

#include <cstddef>
#include <string>
#include <string_view>

constexpr WORD DL_ASKTYPE = 0xDFFF;
constexpr WORD DL_BLOCK_FLAG = 0x8000;
constexpr std::size_t DL_BLOCK_HEAD = 10;
constexpr std::size_t DL_KLINE_ITEM_HEAD = 9;
constexpr std::size_t DL_INFO_ITEM_HEAD = 17;
constexpr std::size_t DL_STOCK_REC = 40;
constexpr std::size_t DL_BAR_REC = 28;
constexpr int DL_MAX_ITEMS = 32767;
constexpr int DL_MAX_RECORDS = 65535;

// Content kinds (the type word without bit 15), as the transfer names them.
constexpr WORD DLKIND_DAY = 0x0110;  // the daily copy of the selection
constexpr WORD DLKIND_DAY2 = 0x0120; // daily as well
constexpr WORD DLKIND_MIN5 = 0x0130;
constexpr WORD DLKIND_MIN15 = 0x0140;
constexpr WORD DLKIND_MIN30 = 0x0150;
constexpr WORD DLKIND_MIN60 = 0x0160;
constexpr WORD DLKIND_MIN120 = 0x0170;
constexpr WORD DLKIND_WEEK = 0x0180;
constexpr WORD DLKIND_MONTH = 0x0190;
constexpr WORD DLKIND_NEWS_SH = 0x0301;
constexpr WORD DLKIND_NEWS_SZ = 0x0302;
constexpr WORD DLKIND_BROKER2 = 0x0303;
constexpr WORD DLKIND_BROKER = 0x0304;
constexpr WORD DLKIND_STOCK_BASE = 0x0305;

// The period code (0x40..0x80 minutes, 0x90 day, 0xA0 week, 0xB0 month) whose history file a K-line
// content kind merges into; 0 for a kind that is no K-line kind.
int DownloadKindPeriodCode(WORD kind);
// 40 for the stock exchanges' day records, 28 for bars
inline std::size_t DownloadRecordSize(BYTE market) { return market < 0x30 ? DL_STOCK_REC : DL_BAR_REC; }

// Builds one block. The head's count is filled by Bytes()/Take().
class CDownloadBlockWriter {
public:
    explicit CDownloadBlockWriter(WORD kind);
    // A K-line item. Stock records (market byte below 0x30) are day records: each bar's local day as
    // yyyymmdd, the amount from nExtra and the volume from nVolume; other markets' bars are written as they are (their
    // times already less the daily offset). false (nothing added) when n is outside 0..65535 or the
    // block holds its most items.
    bool AddKLineItem(const BYTE* key7, const Bar* bars, int n);
    // a K-line item of records already in the file layout (n x DownloadRecordSize(key7[0]) bytes)
    bool AddRawKLineItem(const BYTE* key7, const void* records, int n);
    // An information item; false when the block is full.
    bool AddInfoItem(const BYTE* key7, std::string_view text);
    int Count() const { return m_nCount; }
    std::size_t Size() const { return m_strBuf.size(); }
    const std::string& Bytes();
    std::string Take();

private:
    bool Room();
    std::string m_strBuf;
    int m_nCount = 0;
};

// One item as read from a block; pointers into the block.
struct DLITEM {
    const BYTE* pKey = nullptr;  // 7 bytes
    int nRecords = 0;            // K-line: record count
    const BYTE* pData = nullptr; // K-line: the records; information: the text
    std::size_t nDataLen = 0;    // bytes at pData
    std::size_t nSize = 0;       // the item's whole size in the block
};

// Walks a block's items without reading past its end.
class CDownloadBlockReader {
public:
    CDownloadBlockReader(const void* block, std::size_t len);
    // the head is there and bit 15 of the type is set
    bool Valid() const { return m_bValid; }
    WORD Kind() const { return m_wKind; }
    int DeclaredCount() const { return m_nDeclared; }
    // The next item; false at the end of the declared items, or at an item that runs past the block
    // (Cut() is then true and nothing further is read). A negative item count reads as cut at once.
    bool Next(DLITEM& item);
    bool Cut() const { return m_bCut; }
    int ItemsRead() const { return m_nRead; }
    std::size_t Offset() const { return m_nPos; }

private:
    const BYTE* m_p;
    std::size_t m_nLen;
    std::size_t m_nPos = DL_BLOCK_HEAD;
    bool m_bValid = false;
    bool m_bCut = false;
    WORD m_wKind = 0;
    int m_nDeclared = 0;
    int m_nRead = 0;
};
