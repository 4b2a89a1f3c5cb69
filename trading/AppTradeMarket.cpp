/*
 * Answers the trading engine's questions about futures contracts from the market-data service's
 * shared tables: finding a contract, reading its quote, its variety, its decimals, its name and
 * expiry, and its option series. A contract is its index into the futures code table, and the same
 * index selects its row in the information and real-time tables. Each method takes the recursive
 * tables mutex before touching the views, so the rows cannot change under a read. A nested call
 * from the same thread does not deadlock.
 */
#include "trading/AppTradeMarket.h"

#include "market/CareList.h"
#include "market/FutVariety.h"
#include "market/MarketData.h"
#include "market/StockTables.h"
#include "market/Utils.h"
#include "trading/TradeInfoRows.h"

#include <cstring>
#include <mutex>

int CAppTradeMarket::FindContract(BYTE* key9)
{
    // the trading side trades futures only (market bytes 48 and above)
    if (!key9 || key9[0] < 48)
        return -1;
    // FindStockRecord may return a record from a table other than the futures code table. The
    // range check below keeps only pointers inside pQhCode, and the offset from its start is the
    // contract index.
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    const SecurityTableViews& views = m_service.Views();
    const STOCKCODE* rec = FindStockRecord(views, key9, false);
    if (!rec || !views.pQhCode || rec < views.pQhCode || rec >= views.pQhCode + views.nQhCount)
        return -1;
    return static_cast<int>(rec - views.pQhCode);
}

bool CAppTradeMarket::GetQuote(int c, TRADEQUOTE& q)
{
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    const SecurityTableViews& views = m_service.Views();
    if (c < 0 || c >= views.nQhCount || !views.pQhHq || !views.pQhInfo)
        return false;
    const QHHQ& hq = views.pQhHq[c];
    // Raw slots are scaled integers. If the scale were 100, a raw last price of 350250 would read
    // 3502.5.
    const double div = PriceDecimalsToScale(views.pQhInfo[c].bDecimals);
    // prices are signed where the contract allows negative prices
    auto price = [&hq, div](int slot) { return static_cast<int32_t>(hq.Slot(slot)) / div; };
    q.wStamp = hq.wStamp;
    q.dLast = price(8);
    q.dBid1 = price(11);
    q.dAsk1 = price(17);
    q.dUpper = price(19);
    q.dLower = price(21);
    q.dPreSettle = price(26);
    // Volumes are cast directly with no price scaling.
    q.nBidVolume1 = static_cast<LONG>(hq.Slot(12));
    q.nAskVolume1 = static_cast<LONG>(hq.Slot(18));
    return true;
}

int CAppTradeMarket::VarietyIndex(int c)
{
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    const SecurityTableViews& views = m_service.Views();
    if (c < 0 || c >= views.nQhCount || !views.pQhInfo)
        return -1;
    WORD fv = views.pQhInfo[c].wFutVariety;
    // 0xFFFF or an index past the loaded records means the contract has no record of its own. It
    // then falls back to its exchange variety.
    if (fv != 0xFFFF && fv < m_service.FutVarieties().size())
        return fv;
    WORD v = views.pQhInfo[c].wVariety;
    bool second = (views.pQhInfo[c].bKind & 0x40) != 0;
    const QHVARIETY* table = second ? views.pQhVariety2 : views.pQhVariety;
    int count = second ? views.nQhVariety2 : views.nQhVariety;
    // A divisor of zero or below is refused here because VarietyAt divides the price unit by it.
    if (!table || v >= count || table[v].nDivisor <= 0)
        return -1;
    // The contract index is offset past any real record index, so VarietyAt can tell the two kinds
    // apart. For example, contract 7 gives kScratchBase + 7.
    return kScratchBase + c;
}

const TRADEVARIETY* CAppTradeMarket::VarietyAt(int i)
{
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    const SecurityTableViews& views = m_service.Views();
    if (i >= kScratchBase) {
        // This undoes the encoding from VarietyIndex. Since i is at least kScratchBase, c is never
        // negative.
        int c = i - kScratchBase;
        if (c >= views.nQhCount || !views.pQhInfo)
            return nullptr;
        WORD v = views.pQhInfo[c].wVariety;
        bool second = (views.pQhInfo[c].bKind & 0x40) != 0;
        const QHVARIETY* table = second ? views.pQhVariety2 : views.pQhVariety;
        int count = second ? views.nQhVariety2 : views.nQhVariety;
        if (!table || v >= count || table[v].nDivisor <= 0)
            return nullptr;
        // The ring has ten slots: calls 0 to 9 fill slots 0 to 9, and call 10 overwrites slot 0. A
        // pointer returned earlier stays valid only until nine more scratch records have been
        // handed out.
        TRADEVARIETY& t = m_aScratch[m_nScratch++ % kScratchRing];
        t = TRADEVARIETY();
        t.dPriceStep = static_cast<double>(table[v].nPriceUnit) / table[v].nDivisor;
        t.nMultiplier = static_cast<LONG>(table[v].dwMultiplier);
        t.nDefaultLots = 1;
        return &t;
    }
    if (i < 0 || static_cast<std::size_t>(i) >= m_service.FutVarieties().size())
        return nullptr;
    // A resize may move the vector's storage. Pointers from earlier calls should not be kept
    // across a change in the service's variety count.
    if (m_aVariety.size() != m_service.FutVarieties().size())
        m_aVariety.resize(m_service.FutVarieties().size());
    const FUTVARIETYREC& r = m_service.FutVarieties()[static_cast<std::size_t>(i)];
    TRADEVARIETY& t = m_aVariety[static_cast<std::size_t>(i)];
    t.dPriceStep = r.dPriceStep;
    t.nMultiplier = r.nMultiplier;
    // A record with zero or negative default lots still yields 1.
    t.nDefaultLots = r.nDefaultLots < 1 ? 1 : r.nDefaultLots;
    t.nStopLossTicks = r.nStopLoss;
    t.nTrailTicks = r.nTrailing;
    t.nTakeProfitTicks = r.nTakeProfit;
    return &t;
}

BYTE CAppTradeMarket::DecimalsCode(int c)
{
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    const SecurityTableViews& views = m_service.Views();
    if (c < 0 || c >= views.nQhCount || !views.pQhInfo)
        return 0;
    return views.pQhInfo[c].bDecimals;
}

bool CAppTradeMarket::ContractByIndex(int c, BYTE* key7, std::string& code)
{
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    const SecurityTableViews& views = m_service.Views();
    if (c < 0 || c >= views.nQhCount || !views.pQhCode)
        return false;
    std::memcpy(key7, views.pQhCode[c].abKey, 7);
    // the exchange's instrument id is the contract's name in the tables (cu2509 for the key
    // 117509): orders and margin queries name the contract so; a contract without a name goes by
    // its key's code
    const char* name = views.pQhInfo ? views.pQhInfo[c].szName : "";
    const std::size_t len = views.pQhInfo ? strnlen(name, sizeof views.pQhInfo[c].szName) : 0;
    if (len > 0) {
        code.assign(name, len);
        return true;
    }
    std::size_t n = 0;
    // The fallback code is the key's bytes 1 to 6, cut at the first zero byte.
    while (n < 6 && key7[1 + n])
        ++n;
    code.assign(reinterpret_cast<const char*>(key7 + 1), n);
    return true;
}

int CAppTradeMarket::FindContractByName(const char* name, BYTE* key10)
{
    if (!name || !key10)
        return -1;
    // A name of 31 characters or more gives strnlen 31 and is refused, as is an empty one.
    const std::size_t n = strnlen(name, 31);
    if (n == 0 || n > 30)
        return -1;
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    const SecurityTableViews& views = m_service.Views();
    if (!views.pQhInfo || !views.pQhCode)
        return -1;
    // This is a linear scan, and the first contract whose stored name matches exactly wins.
    for (int c = 0; c < views.nQhCount; ++c) {
        const char* s = views.pQhInfo[c].szName;
        const std::size_t len = strnlen(s, sizeof views.pQhInfo[c].szName);
        if (len != n || std::memcmp(s, name, n) != 0)
            continue;
        std::memcpy(key10, views.pQhCode[c].abKey, 7);
        const WORD w = static_cast<WORD>(c);
        // Bytes 7 and 8 carry the contract index in the machine's byte order. On a little-endian
        // host, contract 5 gives 05 00. Byte 9 is zeroed.
        std::memcpy(key10 + 7, &w, 2);
        key10[9] = 0;
        return c;
    }
    return -1;
}

DWORD CAppTradeMarket::ExpiryDate(int c)
{
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    const SecurityTableViews& views = m_service.Views();
    if (c < 0 || c >= views.nQhCount || !views.pQhInfo)
        return 0;
    WORD v = views.pQhInfo[c].wVariety;
    bool second = (views.pQhInfo[c].bKind & 0x40) != 0;
    const QHVARIETY* table = second ? views.pQhVariety2 : views.pQhVariety;
    int count = second ? views.nQhVariety2 : views.nQhVariety;
    if (!table || v >= count)
        return 0;
    DWORD d;
    // memcpy reads the four bytes without needing the variety record to be aligned at that offset.
    std::memcpy(&d, reinterpret_cast<const BYTE*>(&table[v]) + 14, 4); // the expiry date of the variety
    return d;
}

// Only a result of exactly 1 counts as success.
bool CAppTradeMarket::AddExtraQuoteKey(const BYTE* key10) { return ::AddExtraQuoteKey(m_service.Views(), key10) == 1; }

void CAppTradeMarket::ResubscribeQuotes() { RequestQuoteResubscribe(); }

bool CAppTradeMarket::OptionInfo(int contract, TRADEOPTIONINFO& out)
{
    return AppOptionInfo(m_service.Views(), contract, out);
}

bool AppOptionInfo(const SecurityTableViews& views, int c, TRADEOPTIONINFO& o)
{
    std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
    if (c < 0 || c >= views.nQhCount || !views.pQhInfo)
        return false;
    const QHINFO& qi = views.pQhInfo[c];
    // Only contracts with bit 0x02 of bKind and a non-negative series are treated as options.
    if (!(qi.bKind & 0x02) || qi.chSeries < 0)
        return false;
    const bool second = (qi.bKind & 0x40) != 0;
    const QHVARIETY* table = second ? views.pQhVariety2 : views.pQhVariety;
    const int count = second ? views.nQhVariety2 : views.nQhVariety;
    if (!table || qi.wVariety >= count)
        return false;
    const QHVARIETY& v = table[qi.wVariety];
    // Clearing first leaves bHasUnderlying false when the underlying index is out of range or
    // there are no real-time rows.
    o = TRADEOPTIONINFO{};
    int32_t strike = 0;
    std::memcpy(&strike, v.ab4, 4);
    uint32_t expiry = 0;
    std::memcpy(&expiry, v.ab12 + 2, 4);
    o.bPut = (v.ab12[0] & 0x40) != 0;
    o.nStrike = strike;
    o.nExpiry = static_cast<int>(expiry);
    o.bOptionDecimals = qi.bDecimals;
    const int u = qi.nProduct;
    if (u >= 0 && u < views.nQhCount && views.pQhHq) {
        o.bHasUnderlying = true;
        o.bUnderDecimals = views.pQhInfo[u].bDecimals;
        // The underlying prices stay raw integers. bUnderDecimals travels with them so the caller
        // can scale them.
        o.nUnderAvg = static_cast<int32_t>(views.pQhHq[u].Slot(15));
        o.nUnderLast = static_cast<int32_t>(views.pQhHq[u].Slot(8));
    }
    return true;
}
