// Day files of the trade directory: trading day + suffix, each the raw array of one table's records.
#include "trading/TradeCore.h"

#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstdio>

namespace {

// Text fields of a stored record may lack their terminator: force one at each field's end.
template <std::size_t N>
void Terminate(char (&f)[N])
{
    f[N - 1] = 0;
}
void Sound(TRADEORDER& o)
{
    Terminate(o.szCode);
}
void Sound(TRIGGERORDER& t)
{
    Terminate(t.o.szCode);
}
void Sound(TRADEPOSITION& p)
{
    Terminate(p.szCode);
}
void Sound(TRADEDEAL& d)
{
    Terminate(d.szCode);
}
void Sound(EXECORDER& e)
{
    Terminate(e.szCode);
}
void Sound(ARBORDER& a)
{
    for (ARBLEG& l : a.leg) {
        Terminate(l.szCode);
        // index slots mean nothing once stored; they are refreshed before use
        l.dwVariety = 0;
        l.dwQuote = 0;
    }
}

template <class T>
std::size_t LoadTable(CRecordArray<T>& a, const std::string& path, bool& damaged)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return 0;
    damaged = bytes.size() % sizeof(T) != 0;
    std::size_t n = a.FromBytes(bytes);
    for (std::size_t i = 0; i < n; ++i)
        Sound(a[i]);
    return n;
}

template <class T>
bool StoreTable(CRecordArray<T>& a, const std::string& path)
{
    a.m_bDirty = false;
    if (a.IsEmpty()) {
        if (FileExists(path))
            RemoveFile(path);
        return true;
    }
    return WriteFileAtomic(path, a.ToBytes());
}

} // namespace

const char* CTradeCore::DayFileSuffix(TradeTable t)
{
    static const char* const kSuffix[TT_COUNT] = {"Wt", "Cc", "Cj", "Cf", "Ymd", "Taoli", "Exec"};
    return t >= 0 && t < TT_COUNT ? kSuffix[t] : "";
}

std::string CTradeCore::DayFilePath(TradeTable t) const
{
    return m_set.strTradeDir + std::to_string(m_dwTradingDay) + DayFileSuffix(t);
}

bool CTradeCore::SaveDayFiles()
{
    if (m_dwTradingDay != 0) {
        // Anything of the current trading day in memory? A night session opens the evening before,
        // so records since 18:00 of the day before count as today's; the newest record of each
        // table is looked at as well as the first, so that a day that began before midnight is kept.
        DWORD now = m_host.Now();
        DWORD dayStart = TradeDayStart(now);
        DWORD since = dayStart > 6 * 3600 ? dayStart - 6 * 3600 : 0;
        auto recent = [since](DWORD t) { return t > 0 && t > since; };
        bool today = false;
        {
            TradeLock lk(m_t.m_mtxOrder);
            auto& o = m_t.m_arrOrder;
            for (std::size_t i : {std::size_t {0}, o.GetSize() - 1})
                if (i < o.GetSize() && (recent(o[i].dwTime) || recent(o[i].dwSendTime)))
                    today = true;
            auto& p = m_t.m_arrParked;
            for (std::size_t i : {std::size_t {0}, p.GetSize() - 1})
                if (i < p.GetSize() && recent(p[i].dwSendTime))
                    today = true;
            auto& tr = m_t.m_arrTrigger;
            for (std::size_t i : {std::size_t {0}, tr.GetSize() - 1})
                if (i < tr.GetSize() && recent(tr[i].dwStoreTime))
                    today = true;
            auto& a = m_t.m_arrArb;
            for (std::size_t i : {std::size_t {0}, a.GetSize() - 1})
                if (i < a.GetSize() && recent(a[i].dwStoreTime))
                    today = true;
        }
        if (today) {
            {
                TradeLock lk(m_t.m_mtxOrder);
                StoreTable(m_t.m_arrOrder, DayFilePath(TT_ORDER));
            }
            {
                TradeLock lk(m_t.m_mtxPos);
                StoreTable(m_t.m_arrPosition, DayFilePath(TT_POSITION));
            }
            {
                TradeLock lk(m_t.m_mtxTrade);
                StoreTable(m_t.m_arrDeal, DayFilePath(TT_DEAL));
            }
            {
                TradeLock lk(m_t.m_mtxOrder);
                StoreTable(m_t.m_arrTrigger, DayFilePath(TT_TRIGGER));
                StoreTable(m_t.m_arrParked, DayFilePath(TT_PARKED));
                StoreTable(m_t.m_arrArb, DayFilePath(TT_ARB));
            }
            {
                TradeLock lk(m_t.m_mtxExec);
                StoreTable(m_t.m_arrExec, DayFilePath(TT_EXEC));
            }
            m_dwDayWritten = m_dwTradingDay;
        }
    }
    return m_host.WriteTaIndex(m_wTradeSerial);
}

void CTradeCore::RewriteDayFile(TradeTable t)
{
    if (m_dwTradingDay == 0)
        return;
    TradeLock lk(m_t.m_mtxOrder);
    bool written = true;
    switch (t) {
    case TT_ORDER:
        if (!m_t.m_arrOrder.m_bDirty)
            return;
        written = StoreTable(m_t.m_arrOrder, DayFilePath(t));
        break;
    case TT_TRIGGER:
        if (!m_t.m_arrTrigger.m_bDirty)
            return;
        written = StoreTable(m_t.m_arrTrigger, DayFilePath(t));
        break;
    case TT_ARB:
        if (!m_t.m_arrArb.m_bDirty)
            return;
        written = StoreTable(m_t.m_arrArb, DayFilePath(t));
        break;
    default: return;
    }
    if (written)
        m_dwDayWritten = m_dwTradingDay;
}

bool CTradeCore::ClearLists()
{
    m_dwDayCleared = m_dwTradingDay;
    bool any = false;
    {
        TradeLock lk(m_t.m_mtxOrder);
        any = !m_t.m_arrOrder.IsEmpty() || !m_t.m_arrTrigger.IsEmpty();
        m_t.m_arrOrder.RemoveAll();
        m_t.m_arrTrigger.RemoveAll();
    }
    {
        TradeLock lk(m_t.m_mtxTrade);
        any = any || !m_t.m_arrDeal.IsEmpty();
        m_t.m_arrDeal.RemoveAll();
    }
    {
        TradeLock lk(m_t.m_mtxOrder);
        any = any || !m_t.m_arrArb.IsEmpty() || !m_t.m_arrParked.IsEmpty();
        m_t.m_arrArb.RemoveAll();
        m_t.m_arrParked.RemoveAll();
    }
    return any;
}

std::vector<std::string> CTradeCore::LoadDayFiles()
{
    std::vector<std::string> damaged;
    if (m_dwTradingDay == 0)
        return damaged;
    ClearLists();
    // a new day starts clean: positions and exercise orders of another day go too
    TradeLock lkPos(m_t.m_mtxPos);
    TradeLock lkTrade(m_t.m_mtxTrade);
    TradeLock lkOrder(m_t.m_mtxOrder);
    TradeLock lkExec(m_t.m_mtxExec);
    m_t.m_arrPosition.RemoveAll();
    m_t.m_arrExec.RemoveAll();

    // each table loads what is sound; a damaged file is named in the report
    auto load = [&](auto& table, TradeTable t) {
        bool bad = false;
        LoadTable(table, DayFilePath(t), bad);
        if (bad)
            damaged.push_back(DayFilePath(t));
    };
    load(m_t.m_arrOrder, TT_ORDER);
    load(m_t.m_arrPosition, TT_POSITION);
    load(m_t.m_arrDeal, TT_DEAL);
    load(m_t.m_arrTrigger, TT_TRIGGER);
    load(m_t.m_arrParked, TT_PARKED);
    load(m_t.m_arrArb, TT_ARB);
    load(m_t.m_arrExec, TT_EXEC);

    // batch numbers continue after the highest stored one and never become 0
    if (m_nBatchNo == 1)
        m_nBatchNo = static_cast<DWORD>(m_t.m_arrOrder.GetSize()) + 1;
    for (std::size_t i = 0; i < m_t.m_arrOrder.GetSize(); ++i) {
        DWORD b = m_t.m_arrOrder[i].dwBatch;
        if (b >= m_nBatchNo && b != 0xFFFFFFFF)
            m_nBatchNo = b + 1;
    }
    if (m_nBatchNo == 0)
        m_nBatchNo = 1;

    for (const std::string& f : damaged) {
        std::string name = f.substr(f.find_last_of("\\/") + 1);
        m_host.ShowTradeMessage("交易日文件" + name + "不完整, 已读入其中完整的记录");
    }
    return damaged;
}
