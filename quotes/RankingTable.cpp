/*
 * Builds one list of the nine-list page. Setup gives it up to three catalogue columns: name, last
 * and the value column chosen by the list bit. OnCommData takes a comm event and accepts only a
 * complete packet of type 0x080A whose serial equals m_wSerial and whose list bit is this table's.
 * It turns the ranked codes the tables know into 10-byte row keys for SetRows, so the page must
 * set m_wSerial before the answer arrives.
 */
#include "quotes/RankingTable.h"

#include "comm/BvComm.h"
#include "market/ColumnDefs.h"
#include "market/StockTables.h"
#include "pages/BasePageView.h"
#include "quotes/SpecialTable.h"
#include "quotes/core/DealTables.h"

#include <cstring>

namespace {
// catalogue columns: name, last, and the ranked values
constexpr int kColumnName = 40, kColumnLast = 1, kColumnChange = 5, kColumnAmount = 14, kColumnAmplitude = 15,
              kColumnVolumeRatio = 17, kColumnOrderRatio = 19;
} // namespace

CRankingTable::CRankingTable(DWORD listBit) : m_dwListBit(listBit)
{
    m_wFlags |= TABLE_HEADER | TABLE_CURSOR | TABLE_HEADER_BAR;
    m_bHighlight = 1;
}

int CRankingTable::ValueColumn(DWORD listBit)
{
    // Bits 16 and 32 share the order-ratio column; any bit not listed ranks by change.
    switch (listBit) {
    case 16:
    case 32:
        return kColumnOrderRatio;
    case 64:
        return kColumnAmplitude;
    case 128:
        return kColumnVolumeRatio;
    case 256:
        return kColumnAmount;
    default:
        return kColumnChange;
    }
}

void CRankingTable::Setup(CBasePageView* pView)
{
    std::vector<CDrawColumn> cols;
    const int n = static_cast<int>(Services().Columns().aDefs.size());
    // A column index beyond the catalogue is skipped, so the table can end up with fewer than
    // three columns.
    for (int c : {kColumnName, kColumnLast, ValueColumn(m_dwListBit)})
        if (c < n) {
            CDrawColumn col = CatalogueColumn(Services().Columns(), c);
            // the columns share the width of the panel
            col.wLayout = static_cast<WORD>(col.wLayout | COL_SHOWN | COL_GROW | COL_SHARE);
            cols.push_back(col);
        }
    SetColumns(TABLE_HEADER | TABLE_CURSOR | TABLE_HEADER_BAR, static_cast<int>(cols.size()), kRows, 1,
               pView ? pView->GetPageSetting() : nullptr, 0, 2, 2, 97, cols, {}, pView);
}

void CRankingTable::OnCommData(LPARAM lParam, CBasePageView* pView)
{
    const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
    if (!ev || ev->State() != BV_PACKET_COMPLETE || ev->strPacket.size() < 10)
        return;
    const BYTE* p = reinterpret_cast<const BYTE*>(ev->strPacket.data());
    // Size is checked in two steps: 10 bytes for type and serial, then 14 before the list bit at
    // offset 10 is read.
    if (ReadLe<WORD>(p) != 0x080A || ReadLe<WORD>(p + 8) != m_wSerial || ev->strPacket.size() < 14 ||
        ReadLe<DWORD>(p + 10) != m_dwListBit)
        return;
    DWORD bit = 0;
    std::vector<SecurityKey7> keys;
    if (!ParseNineList(p, ev->strPacket.size(), bit, keys))
        return;
    // the securities the tables know, in the order ranked
    std::vector<BYTE> rows;
    for (const SecurityKey7& k : keys) {
        int index = -1;
        // Codes the tables do not know are skipped, so the remaining rows keep their ranked order.
        if (!FindSecurityByCode(Services().Securities(), k.data(), &index) || index < 0)
            continue;
        // A row key is the 7-byte code, then the table index as a 16-bit value in bytes 7-8, then
        // a zero byte. Index 300 fills bytes 7-8.
        BYTE key10[10] = {};
        std::memcpy(key10, k.data(), 7);
        const int16_t i16 = static_cast<int16_t>(index);
        std::memcpy(key10 + 7, &i16, 2);
        rows.insert(rows.end(), key10, key10 + 10);
    }
    // Each 10 bytes make one row.
    SetRows(rows.data(), static_cast<int>(rows.size() / 10), pView);
}
