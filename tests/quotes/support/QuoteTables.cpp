/*
 * Installs the test security tables and looks up and writes quote rows. InstallTables feeds stock
 * and futures init packets. Row builds a market-plus-code key and resolves it through MakeRow.
 * SetQuote writes the last price and volume into the row's quote record and advances a stamp.
 */
#include "QuoteTables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qtest {

using namespace bvtest;

void InstallTables()
{
    InstallStockPacket(StockInitPacket({{0x10, "000001", "上证指数", 0, 300000},
                                        {0x11, "600000", "浦发银行", 1, 1000},
                                        {0x11, "600036", "招商银行", 2, 3500},
                                        {0x11, "600519", "贵州茅台", 3, 0}, // no previous close
                                        {0x21, "000001", "平安银行", 1, 1200},
                                        {0x21, "000002", "万科Ａ", 2, 800}},
                                       20, 10));
    QhPacketExtras x;
    x.varieties = {Variety(0)};
    InstallQhPacket(QhInitPacket({{48, "cu2507", "沪铜2507", 0x02, 0x01, 1, 500, 0, 72000, "沪铜"},
                                  {48, "cu2508", "沪铜2508", 0x02, 0x01, 1, 900, 0, 72100, "沪铜"},
                                  {48, "al2507", "沪铝2507", 0x02, 0x01, 1, 300, 0, 0, "沪铝"}},
                                 x));
}

ReportRowKey Row(BYTE market, const std::string& code)
{
    ReportRowKey r{};
    // The key is zero-filled after the market byte, so codes shorter than six bytes end in zeros
    // and longer ones are cut to six.
    BYTE k[7] = {market};
    std::memcpy(k + 1, code.data(), std::min<std::size_t>(code.size(), 6));
    // A failed lookup fails the test, naming the code, but still returns the zeroed key.
    EXPECT_TRUE(MakeRow(Securities(), k, r)) << code;
    return r;
}

void SetQuote(const ReportRowKey& row, int last, int volume)
{
    // One stamp is shared by every call for both stocks and futures, so the first write stores 2
    // and each later write stores a new value until the WORD wraps.
    static WORD stamp = 1;
    ++stamp;
    // The row's kind decides whether wIndex indexes the stock or the futures quote table.
    if (IsStockRow(row)) {
        STOCKHQ& h = Securities().pStockHq[row.wIndex];
        h.Slot(8) = static_cast<DWORD>(last);
        h.Slot(9) = static_cast<DWORD>(volume);
        h.wStamp = stamp;
    } else {
        QHHQ& h = Securities().pQhHq[row.wIndex];
        h.Slot(8) = static_cast<DWORD>(last);
        h.Slot(9) = static_cast<DWORD>(volume);
        h.wStamp = stamp;
    }
}

} // namespace qtest
