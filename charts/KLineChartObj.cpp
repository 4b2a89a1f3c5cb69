#include "charts/KLineChartObj.h"
#include "pages/PageCommands.h"
#include "pages/PageServices.h"
#include "charts/core/ChartChoices.h"
#include "platform/core/Clock.h"

#include "charts/TrendDraw.h"
#include "charts/core/TrendCore.h"

#include "pages/core/ProgramPaths.h"
#include "charts/SelectIndicatorDlg.h"
#include "market/Log.h"
#include "platform/core/FileIO.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "market/ContractLookups.h"
#include "market/StockTables.h"
#include "pages/SysControl.h"
#include "market/Utils.h"
#include "platform/core/Resource.h"
#include "platform/ui/Wnd.h"
#include "formula/FormulaFiles.h"
#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
constexpr int kTitleHeight = 18;
constexpr int kTimeAxisHeight = 18;
} // namespace

CKLineChartObj::CKLineChartObj(CWnd* view, const BYTE* key9, int period, WORD customN) : m_pView(view), m_served(view)
{
    Start(key9, period, customN);
}

CKLineChartObj::CKLineChartObj(const CPageServices& services, const BYTE* key9, int period, WORD customN)
    : m_served(services)
{
    Start(key9, period, customN);
}

void CKLineChartObj::Start(const BYTE* key9, int period, WORD customN)
{
    std::memcpy(m_key.data(), key9, 9);
    m_series.m_nPeriod = period;
    m_series.m_nCustomN = customN;
    m_series.m_bMarket = key9[0];
    CreatePanels();
    SetPeriod(period, customN);
}

CKLineChartObj::~CKLineChartObj()
{
    HideMarkTip();
    WriteBackLongHis();
}

void CKLineChartObj::CreatePanels()
{
    m_aPanels.clear();
    int index = 0;
    for (const std::string& name : BuiltInLayoutNames(Mode())) {
        // a market without a separate volume panel skips "VOL"
        if (name == "VOL" && (m_series.m_bMarketFlag & 0x10))
            continue;
        m_aPanels.push_back(std::make_unique<CDrawChart>(this, index++, name));
        m_aPanels.back()->SetIndicator(m_aPanels.back()->CreateIndicator(name), 0);
    }
    m_aHeights.assign(m_aPanels.size(), 0);
    for (std::size_t i = 0; i < m_aHeights.size(); ++i)
        m_aHeights[i] = i == 0 ? 0.6f : 0.4f / static_cast<float>(m_aHeights.size() - 1);
    m_aSavedHeights.clear();
}

int CKLineChartObj::SetPeriod(int period, WORD customN)
{
    ApplyPeriod(period, customN);
    return SetContract(m_key.data());
}

void CKLineChartObj::ApplyPeriod(int period, WORD customN)
{
    m_series.m_nCustomN = customN;
    m_series.m_nPeriod = period;
    m_strPeriod = PeriodLabel(period, customN);
    ApplyVolDivisor();
}

void CKLineChartObj::ApplyVolDivisor()
{
    // Every period's bars count hands; a share's weeks and months show them in tens of hands, and the
    // index page in hundreds of its own unit. The bars keep their hands (the turnover reads them).
    const bool longStock = m_key[0] < 48 && (m_series.m_nPeriod == PERIOD_WEEK || m_series.m_nPeriod == PERIOD_MONTH);
    m_nVolDivisor = (longStock ? 10 : 1) * (m_nVolScale ? m_nVolScale : 1);
}

int CKLineChartObj::SetContract(const BYTE* key9)
{
    if (!key9)
        return 0;
    // the day history of the security shown so far goes back to its file first
    WriteBackLongHis();
    std::memcpy(m_key.data(), key9, 9);
    m_series.ResetBars();
    m_nOpenedDay = 0;
    m_series.m_bMarket = m_key[0];
    ApplyVolDivisor();
    m_series.m_nDayOffset = 0;
    for (auto& p : m_aPanels) {
        p->SetBarCount(0);
        p->m_pBars = nullptr;
        p->m_nFirst = 0;
        p->m_nPending = 0;
        p->Recalc();
    }
    m_strTitleCode.clear();
    BYTE key[9];
    std::memcpy(key, m_key.data(), 9);
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
    if (rec) {
        std::memcpy(m_key.data(), key, 9);
        m_strTitleCode = std::string(reinterpret_cast<const char*>(rec->abKey + 1), 6);
        m_strTitleCode.erase(m_strTitleCode.find_last_not_of(std::string("\0 ", 2)) + 1);
        m_strTitleCode += " ";
        m_strTitleCode += GetStockDisplayName(Services().Securities(), rec);
        m_series.m_nPrevClose = rec->nPrevClose;
    }
    if (m_key[0] >= 48) {
        SHORT dec = 2;
        BYTE flags = 0;
        DWORD index = 0;
        int div = GetCodeExchangeInfoEx(Services().Securities(), m_key.data(), &dec, &flags, &index);
        m_nContractIndex = index;
        // day bars and quotes of a night-session contract are dated by its trading day
        m_series.m_nDayOffset = rec ? GetContractDayOffset(Services().Securities(), static_cast<int>(index)) : 0;
        m_nPriceDivisor = static_cast<WORD>(div > 0 ? div : 1);
        m_nDecimals = dec;
        m_series.m_bMarketFlag = flags ? flags : 1;
    } else {
        m_series.m_bMarketFlag = 0;
        m_nDecimals = static_cast<SHORT>(rec ? GetPriceDecimals(rec) : 2);
        int unit = GetSessionWordB(Services().Securities(), m_key[0]);
        m_nPriceDivisor = static_cast<WORD>(unit > 0 ? unit : 1000);
    }
    // a market without a volume region (flag bit 4) is known only now: the regions follow it
    bool hasVol = false;
    for (auto& p : m_aPanels)
        hasVol = hasVol || p->m_kind == PanelKind::Volume;
    if (hasVol == ((m_series.m_bMarketFlag & 0x10) != 0)) {
        CreatePanels();
        if (IsTrendMode())
            SetTrendDays(m_series.m_nDays);
        LayoutPanels();
    }
    UpdatePanelScales();
    LoadExRights();
    LoadHidFile();
    m_bFirstSet = false;
    m_bCursorShown = false;
    m_nCursor = m_nCursorY = -1;
    m_fBarWidth = 7.0f;
    for (auto& p : m_aPanels)
        p->SetBarWidth(m_fBarWidth);
    return MissingBars();
}

int CKLineChartObj::MissingBars() const
{
    if (IsTrendMode()) // the days shown and one more, so that the oldest day shown is whole
        return m_series.Count() == 0 ? (m_series.m_nDays + 1) * m_nSlotsPerDay : 0;
    // the window of every region filled, with the warm-up of the widest indicator shown before it
    int missing = 0;
    for (const auto& p : m_aPanels)
        missing = std::max(missing, p->GetMissingBarCount());
    return missing;
}

void CKLineChartObj::ShowSystemMessage(const std::string& text)
{
    m_strLastMessage = text;
    WriteLog(text.c_str());
    if (g_pfnShowSystemMessage)
        g_pfnShowSystemMessage(text.c_str(), "", 0);
}

int CKLineChartObj::OnCommData(const BYTE* p, std::size_t len)
{
    if (!p || len < 2)
        return 0;
    const WORD t = static_cast<WORD>(p[0] | p[1] << 8);
    if ((t & 0xFFF0) == 0x0B20)
        return SaveHidPacket(p, len) ? 1 : 0;
    if ((t & 0xFFF0) == 0x0B30)
        return 0;
    const bool hadBars = m_series.Count() > 0;
    int state = m_pLoadState ? *m_pLoadState : 0;
    std::string msg;
    const int n = m_series.TakeAnswer(p, len, &state, ClockNow(), &msg);
    if (!msg.empty())
        ShowSystemMessage(msg);
    if (n < 0)
        return 0;
    if (m_pLoadState)
        *m_pLoadState = state;
    if (n == 0)
        return 1;
    if (m_series.UsesLongHis()) {
        Recalc(true, 0);
        return 1;
    }
    if (hadBars && m_nCursor >= 0)
        m_nCursor += n;
    Recalc(true, hadBars ? -n : 0);
    return 1;
}

void CKLineChartObj::FeedPanels(int changedFrom, int hint)
{
    const int count = m_series.Count();
    for (auto& p : m_aPanels) {
        if (count == 0) {
            p->SetBarCount(0);
            p->m_pBars = nullptr;
            p->Recalc();
            continue;
        }
        if (p == m_aPanels.front())
            ComputeAdjusted(changedFrom > 0 && static_cast<int>(m_aAdjusted.size()) == count ? changedFrom : 0);
        p->SetData(count, changedFrom, ShownBars(), hint);
        if (m_nCursor < 0)
            p->m_nCursor = count - 1;
    }
}

void CKLineChartObj::Recalc(bool, int shift)
{
    FeedPanels(0, shift);
    if (IsTrendMode())
        SetVisibleDays();
    if (m_pView)
        m_pView->Invalidate(FALSE);
}

int CKLineChartObj::RequestLongHis() { return RequestLongHisOf(m_series, m_key.data()); }

int CKLineChartObj::RequestLongHisOf(CKLineSeries& series, const BYTE* key7)
{
    // custom days have no file of their own: their bars of several days must never reach the day file
    if (series.m_nPeriod < PERIOD_DAY || GetPeriodInfo(series.m_nPeriod).fileKind == HIS_NONE)
        return -1;
    LongHis& his = series.m_his;
    if (his.Active())
        return -8888;
    const bool stock = key7[0] < 48;
    if (!(Services().Paths().bDataDirs & (stock ? 1 : 2)))
        return -1;
    if (his.bFlags & 1)
        return (his.bFlags & 4) ? -8888 : -1;
    his.bFlags |= 1;
    // a path is built only for a security the tables know
    BYTE key[9];
    std::memcpy(key, key7, 7);
    key[7] = key[8] = 0xFF;
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
    if (!rec)
        return -1;
    std::string path = GetHisPath(Services().Paths().strDataDir.c_str(), Services().Paths().strQhDataDir.c_str(), key7,
                                  PERIOD_DAY, series.m_bSelector, series.m_bMarketFlag);
    if (path.empty() || !FileExists(path))
        return -1;
    his.bFlags |= 2;
    std::string msg;
    BYTE flags = his.bFlags;
    int missing = LoadLocalHis(path, key7[0], series.m_nDayOffset, rec->nPrevClose, ClockNow(), his, &msg);
    his.bFlags = flags;
    if (!msg.empty())
        ShowSystemMessage(msg);
    if (his.nRefused > 0 || his.nDropped > 0 || his.bRepaired) {
        const std::string note = "local day file " + path + " mended: " + std::to_string(his.nRefused) +
                                 " records with an impossible date left out, " + std::to_string(his.nDropped) +
                                 " repeated days dropped, the rest in date order";
        WriteLog(note.c_str());
    }
    if (missing <= 0) {
        his.aBuf.clear();
        return -1;
    }
    his.bFlags |= 4;
    return missing;
}

void CKLineChartObj::ApplyLongHis()
{
    if (!m_series.m_his.Active() || m_series.m_nPeriod < PERIOD_DAY)
        return;
    m_series.RebuildFromLongHis();
    if (m_series.Count() > 0)
        Recalc(true, 0);
    m_series.m_wStamp = 0;
}

void CKLineChartObj::WriteBackLongHis() { WriteBackLongHisOf(m_series, m_key[0]); }

void CKLineChartObj::WriteBackLongHisOf(CKLineSeries& series, BYTE market)
{
    LongHis& his = series.m_his;
    // a file that loading had to mend is written whole: its damaged records must not stay
    if (his.Active() && (his.bRepaired || his.nLongHisCnt > his.nLocalRecCnt))
        WriteLocalHis(his.strPath, market, series.m_nDayOffset, his.aBuf.data(), his.bRepaired ? 0 : his.nLocalRecCnt,
                      his.nLongHisCnt);
    his.Clear();
}

namespace {
// what a contract's and a share's real-time records share: the stamp, the new-deal mark, the day's
// prices so far and the cumulative volume
template <class HQ>
void ReadDaySlots(const HQ& hq, LiveQuote& q)
{
    q.wStamp = hq.wStamp;
    q.bNewDeal = (hq.wTick & 1) != 0;
    q.nOpen = static_cast<LONG>(hq.Slot(5));
    q.nHigh = static_cast<LONG>(hq.Slot(6));
    q.nLow = static_cast<LONG>(hq.Slot(7));
    q.nLast = static_cast<LONG>(hq.Slot(8));
    q.dwCumVol = hq.Slot(9);
}
} // namespace

bool ReadLiveQuote(SecurityTableViews& views, const BYTE* key9, const CKLineSeries& series, LiveQuote& q)
{
    BYTE key[9];
    std::memcpy(key, key9, 9);
    const STOCKCODE* rec = FindStockRecord(views, key, false);
    if (!rec)
        return false;
    const int idx = KeyCachedIndex(key);
    if (key9[0] >= 48) {
        if (!views.pQhHq || idx < 0)
            return false;
        const QHHQ& hq = views.pQhHq[idx];
        ReadDaySlots(hq, q);
        q.nOpenInterest = static_cast<LONG>(hq.Slot(23));
        // the record's time of its last deal, not this machine's clock; a record without one has
        // nothing to date a bar by
        const std::int64_t t = static_cast<LONG>(hq.Slot(1));
        if (t <= 0)
            return false;
        q.tQuote = static_cast<std::time_t>(t - t % 60);
        if (series.m_nPeriod >= PERIOD_DAY)
            q.tQuote = FuturesDayQuoteTime(q.tQuote, series.m_nDayOffset);
    } else {
        if (!views.pStockHq || idx < 0)
            return false;
        const STOCKHQ& hq = views.pStockHq[idx];
        ReadDaySlots(hq, q);
        q.dwCumAmount = hq.Slot(10);
        // the exchange's trading date (its session table) at the record's minute of the trading day: a
        // quote read on a weekend or before the open belongs to the trading day the station names
        const SESSIONTABLE* sess = GetMarketSessionTable(views, key9[0]);
        const std::time_t day = sess ? DateToTime(static_cast<int>(sess->dwDate)) : 0;
        if (day <= 0)
            return false;
        const int type = key9[0] & 0x0F;
        const int total = type < 6 ? sess->aEntry[type].wTotalBars : 0;
        const DWORD minute = hq.Slot(1);
        q.nMinuteIndex = static_cast<int>(std::min<DWORD>(minute, static_cast<DWORD>(std::max(total, 0))));
        q.tQuote = day + static_cast<std::time_t>(BarIndexToMinute(views, key9[0], q.nMinuteIndex)) * 60;
        if (series.Count() > 0) {
            std::time_t bt = series.Bars()[series.Count() - 1].nTime;
            std::tm tb{};
            localtime_r(&bt, &tb);
            q.nBarMinuteIndex = MinuteToBarIndex(views, key9[0], tb.tm_hour * 60 + tb.tm_min);
        }
        // the bars count lots of the security's size (0: the market's usual hundred)
        SHORT lot = 0;
        std::memcpy(&lot, reinterpret_cast<const BYTE*>(rec) + 15, sizeof lot);
        q.nLot = lot > 0 ? lot : 0;
    }
    return true;
}

bool CKLineChartObj::OnQuoteUpdate()
{
    if (m_series.m_bSelector == 8 || !m_series.m_bLiveReady)
        return false;
    LiveQuote q;
    if (!ReadLiveQuote(Services().Securities(), m_key.data(), m_series, q))
        return false;
    // a quote of a later trading day before its first deal (no high yet): the trend rolls at the
    // open to the new day, empty until its first minute
    if (IsTrendMode() && q.nHigh < 1 && m_series.Count() > 0 && q.tQuote < ClockNow() + 600) {
        const bool futures = !m_series.IsStock();
        const int day = TradingDateOf(q.tQuote, futures);
        SlotTimeRec rec;
        if (day > TradingDateOf(m_series.Bars()[m_series.Count() - 1].nTime, futures) && day != m_nOpenedDay &&
            TrendSlotRec(rec)) {
            m_nOpenedDay = day;
            // the new day's totals count from this record: its first minute's volume is not taken
            // against the day before's
            m_series.m_nLastCumVol = q.dwCumVol;
            if (m_series.IsStock())
                m_series.m_nLastCumAmount = q.dwCumAmount;
            SetVisibleDays(true);
            return true;
        }
    }
    int index = -1;
    std::string msg;
    const int before = m_series.Count();
    const std::vector<PanelScale> scales = PanelScales();
    const float pitch = m_fBarWidth;
    if (!m_series.UpdateLive(q, &index, &msg)) {
        if (!msg.empty())
            ShowSystemMessage(msg);
        return false;
    }
    FeedPanels(before == m_series.Count() ? std::max(1, index) : 0, 0);
    if (IsTrendMode() && before != m_series.Count())
        SetVisibleDays(false); // a new minute may open a new day
    m_aRepaint = LiveRepaintRects(scales, pitch, index, before != m_series.Count());
    if (m_pView)
        for (const CRect& r : m_aRepaint)
            m_pView->InvalidateRect(&r, FALSE);
    return true;
}

std::vector<CKLineChartObj::PanelScale> CKLineChartObj::PanelScales() const
{
    std::vector<PanelScale> out;
    for (const auto& p : m_aPanels)
        out.push_back(
            {p->m_fMax, p->m_fMin, p->m_nFirst, p->m_nVisible, p->m_rcMargin.left * 4096 + p->m_rcMargin.right});
    return out;
}

std::vector<CRect> CKLineChartObj::LiveRepaintRects(const std::vector<PanelScale>& before, float pitch, int bar,
                                                    bool appended) const
{
    const std::vector<PanelScale> now = PanelScales();
    // the bars moved or were spread again: everything
    if (now.size() != before.size() || pitch != m_fBarWidth || bar < 0)
        return {m_rcPos};
    std::vector<CRect> out;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const CDrawChart& p = *m_aPanels[i];
        const PanelScale& a = before[i];
        const PanelScale& b = now[i];
        if (a.nFirst != b.nFirst || a.nVisible != b.nVisible || a.nStrip != b.nStrip) // scrolled
            return {m_rcPos};
        if (p.m_rcPos.IsRectEmpty())
            continue;
        // a new range moves every line and label of the region
        if (a.fMax != b.fMax || a.fMin != b.fMin) {
            out.push_back(p.m_rcPos);
            continue;
        }
        // the bar's column and the one before it (the segment that joins them), over the plot
        const int c = bar - p.m_nFirst;
        if (c < 0 || c >= p.m_nVisible)
            continue;
        const int half = p.m_nBodyWidth / 2 + 2;
        const int left = (c > 0 ? p.ColX(c - 1) : p.ColX(c)) - half;
        const int right = p.ColX(c) + half + 1;
        out.emplace_back(std::max(left, p.m_rcInner.left), p.m_rcInner.top, std::min(right, p.m_rcInner.right + 1),
                         p.m_rcInner.bottom + 1);
        // the values in the title line
        if (!p.m_rcTitle.IsRectEmpty())
            out.push_back(p.m_rcTitle);
    }
    // a new minute may bring a label to the time axis
    if (appended)
        out.push_back(m_rcTimeAxis);
    return out;
}

void CKLineChartObj::MoveTo(const RECT& rect)
{
    m_rcPos = rect;
    LayoutPanels();
}

void CKLineChartObj::LayoutPanels()
{
    const int top = m_rcPos.top + kTitleHeight;
    const int bottom = m_rcPos.bottom - kTimeAxisHeight;
    m_rcTimeAxis = CRect(m_rcPos.left, bottom, m_rcPos.right, m_rcPos.bottom);
    const int h = std::max(0, bottom - top);
    float sum = 0;
    for (float f : m_aHeights)
        sum += f;
    int y = top;
    for (std::size_t i = 0; i < m_aPanels.size(); ++i) {
        int ph = sum > 0 ? static_cast<int>(h * m_aHeights[i] / sum) : 0;
        if (i + 1 == m_aPanels.size())
            ph = bottom - y;
        m_aPanels[i]->MoveTo(CRect(m_rcPos.left, y, m_rcPos.right, y + ph));
        y += ph;
    }
}

float CKLineChartObj::NextBarWidth(float w, int dir)
{
    if (dir > 0) {
        if (w >= 100)
            return w;
        float n = w * 1.25f;
        if (n >= 1)
            n = std::floor(n);
        // a step too small to see grows by one more pixel
        if (n - w <= w / 16)
            n += 1;
        return n;
    }
    float n = w * 0.8f;
    if (n >= 1)
        n = std::floor(n);
    if (n >= 2 && w - n <= w / 16)
        n -= 1;
    return n;
}

int CKLineChartObj::Zoom(int dir)
{
    if (m_aPanels.empty())
        return 0;
    if (IsTrendMode()) {
        // by days: out adds one (up to 5) and asks for what is missing, in takes one away (down to 1)
        if (dir < 0) {
            if (m_series.m_nDays >= 5)
                return 0;
            ++m_series.m_nDays;
            return FitBars();
        }
        if (m_series.m_nDays < 2)
            return 0;
        --m_series.m_nDays;
        SetVisibleDays();
        return 0;
    }
    CDrawChart& main = *m_aPanels.front();
    float pitch = m_fBarWidth;
    if (dir > 0) {
        pitch = NextBarWidth(pitch, 1);
        if (pitch > kMaxPitch || pitch == m_fBarWidth)
            return 0;
    } else {
        // zooming out stops once every bar (and the indicators' span) is in view and no older history
        // remains to be asked, and in any case at a quarter pixel per bar
        const bool complete = !m_pLoadState || *m_pLoadState == REQ_STOPPED;
        if ((complete && main.m_nVisible >= main.m_nBarCount + main.GetMaxCurveWidth()) ||
            main.m_nVisible >= 20 * std::max(1, main.m_rcInner.Width()))
            return 0;
        pitch = NextBarWidth(pitch, -1);
        if (pitch < kMinPitch)
            return 0;
    }
    m_fBarWidth = pitch;
    int missing = 0;
    for (auto& p : m_aPanels)
        missing = std::max(missing, p->SetBarWidth(pitch));
    if (m_nCursor >= 0)
        for (auto& p : m_aPanels)
            p->SetCursorIndex(m_nCursor);
    if (m_pView)
        m_pView->Invalidate(FALSE);
    return missing;
}

void CKLineChartObj::SetCursor(int bar)
{
    const int n = m_series.Count();
    if (n == 0)
        return;
    MoveCursor(std::clamp(bar, 0, n - 1), m_nCursorY);
}

void CKLineChartObj::PostPageCommand(PageCommand c)
{
    if (m_fnPostCommand)
        m_fnPostCommand(c);
    else if (m_pView)
        m_pView->PostMessage(WM_PAGE_COMMAND, static_cast<WPARAM>(c), 0);
}

void CKLineChartObj::MoveCursor(int bar, int y)
{
    const int n = m_series.Count();
    if (bar >= n)
        bar = n - 1;
    if (bar >= 0 && IsTrendMode() && bar < m_nBaseSlot)
        bar = std::min(m_nBaseSlot, n - 1);
    if (bar < 0) {
        // hidden: the regions title the newest bar again
        m_bCursorShown = false;
        m_nCursor = m_nCursorY = -1;
        for (auto& p : m_aPanels)
            p->m_nCursor = -1; // no scroll: the bars stay where they are
        return;
    }
    if (bar == m_nCursor && y == m_nCursorY && m_bCursorShown)
        return;
    m_bCursorShown = true;
    m_nCursor = bar;
    m_nCursorY = y;
    for (auto& p : m_aPanels)
        p->SetCursorIndex(bar);
}

int CKLineChartObj::FirstVisibleBar() const
{
    if (m_aPanels.empty() || m_series.Count() == 0)
        return -1;
    return std::min(m_aPanels.front()->m_nFirst, m_series.Count() - 1);
}

int CKLineChartObj::LastVisibleBar() const
{
    const int first = FirstVisibleBar();
    if (first < 0)
        return -1;
    return std::min(m_series.Count() - 1, first + std::max(0, m_aPanels.front()->VisibleSpan() - 1));
}

bool CKLineChartObj::ScrollBars(int delta)
{
    // the trend's window stays on its days
    if (delta == 0 || m_aPanels.empty() || IsTrendMode())
        return false;
    const int before = m_aPanels.front()->m_nFirst;
    for (auto& p : m_aPanels)
        p->ScrollTo(p->m_nFirst + delta);
    const int moved = m_aPanels.front()->m_nFirst - before;
    if (moved == 0)
        return false;
    // the (hidden) cursor keeps its place on the screen
    if (m_nCursor >= 0)
        m_nCursor = std::clamp(m_nCursor + moved, 0, std::max(0, m_series.Count() - 1));
    return true;
}

bool CKLineChartObj::OnEnter()
{
    // with the cross-hair shown, that day's intraday trend of a stock chart
    if (m_bCursorShown)
        return m_nCursor >= 0 && SendHistoryTrend(m_nCursor);
    // hidden, alternately the intraday page and back, one per press
    const PageCommand c = ChartChoices().nChartEnterToggle == 0 ? PageCommand::ToggleChart : PageCommand::GoBack;
    ChartChoices().nChartEnterToggle = ChartChoices().nChartEnterToggle == 0 ? 1 : 0;
    PostPageCommand(c);
    return true;
}

bool CKLineChartObj::OnKeyDown(UINT vk, bool ctrl)
{
    // the frame hands on a security chosen elsewhere: its Enter is the frame's, not the chart's
    if (vk == VK_RETURN && ChartChoices().bEnterPassedOn)
        return false;
    const int n = m_series.Count();
    const int quarter = m_aPanels.empty() ? 1 : std::max(1, m_aPanels.front()->m_nVisible / 4);
    if (vk == VK_RETURN)
        return OnEnter();
    if (m_bCursorShown) {
        switch (vk) {
        case VK_ESCAPE:
            MoveCursor(-1);
            return true;
        case VK_END:
            if (n == 0)
                return false;
            MoveCursor(ctrl ? n - 1 : LastVisibleBar(), m_nCursorY);
            return true;
        case VK_HOME:
            if (n == 0)
                return false;
            MoveCursor(ctrl ? 0 : FirstVisibleBar(), m_nCursorY);
            return true;
        case VK_LEFT:
            // at the first bar nothing moves: the view asks for older bars
            if (n == 0 || m_nCursor <= 0)
                return false;
            MoveCursor(std::max(0, m_nCursor - (ctrl ? quarter : 1)), m_nCursorY);
            return true;
        case VK_RIGHT:
            if (n == 0)
                return false;
            MoveCursor(std::min(n - 1, m_nCursor + (ctrl ? quarter : 1)), m_nCursorY);
            return true;
        default:
            return false;
        }
    }
    switch (vk) {
    case VK_END:
    case VK_HOME: {
        // the active region (the last one when none is) steps to the next or previous formula
        if (m_aPanels.empty())
            return false;
        const int panel = m_nActivePanel >= 0 && m_nActivePanel < static_cast<int>(m_aPanels.size())
                              ? m_nActivePanel
                              : static_cast<int>(m_aPanels.size()) - 1;
        CDrawChart& p = *m_aPanels[static_cast<std::size_t>(panel)];
        const CTechAnalysisObj* cur = p.CurrentIndicator();
        const int id = cur && cur->m_nId < 5000 ? static_cast<int>(cur->m_nId) : 0;
        ChangeIndicator(panel, p.CycleIndicator(id, vk == VK_HOME));
        return true;
    }
    case VK_LEFT:
        // at the first bar (and on the trend's fixed days) the key is the view's: it asks for older bars
        if (n == 0 || m_aPanels.front()->m_nFirst <= 0 || IsTrendMode())
            return false;
        ScrollBars(-quarter);
        return true;
    case VK_RIGHT: {
        if (IsTrendMode())
            return false;
        if (n == 0)
            return true;
        const CDrawChart& main = *m_aPanels.front();
        const int first = main.m_nFirst + quarter;
        // past the newest bar only while half a screen of bars is still in view
        if (first + main.m_nVisible > n && n - first < main.m_nVisible / 2)
            return true;
        ScrollBars(quarter);
        return true;
    }
    case VK_INSERT: {
        if (n == 0)
            return false;
        const int first = FirstVisibleBar(), last = LastVisibleBar();
        MoveCursor(m_nCursor >= first && m_nCursor <= last ? m_nCursor : last, -1);
        return true;
    }
    default:
        return false;
    }
}

void CKLineChartObj::UpdatePanelScales()
{
    FormerSecurity sec;
    sec.dDivisor = m_nPriceDivisor ? m_nPriceDivisor : 1;
    sec.dVolUnit = m_nVolDivisor ? m_nVolDivisor : 1;
    sec.nDecimals = m_nDecimals;
    std::memcpy(sec.abKey, m_key.data(), sizeof sec.abKey);
    sec.byChartKind = m_byChartKind;
    for (auto& p : m_aPanels) {
        int decimals = 0;
        for (auto& ind : p->m_aIndicators)
            if (auto* f = dynamic_cast<CTechObjFormer*>(ind.get())) {
                f->UpdatePrecision(sec);
                decimals = std::max(decimals, f->m_nDecimals);
            }
        p->m_nComputedCount = 0;
        p->m_nPriceDecimals = m_nDecimals;
        if (p->m_kind == PanelKind::Price) {
            p->m_fIndScale = static_cast<float>(sec.dDivisor);
            p->m_nAxisDivisor = m_nPriceDivisor;
            p->m_nAxisDecimals = m_nDecimals;
        } else if (!p->m_aIndicators.empty()) {
            p->m_fIndScale = 1;
            p->m_nAxisDivisor = 1;
            p->m_nAxisDecimals = decimals;
        } else if (p->m_kind == PanelKind::Volume) {
            p->m_nAxisDivisor = static_cast<int>(m_nVolDivisor);
            p->m_nAxisDecimals = 0;
        } else {
            p->m_nAxisDivisor = m_nPriceDivisor;
            p->m_nAxisDecimals = m_nDecimals;
        }
    }
}

bool CKLineChartObj::ChangeIndicator(int panel, std::unique_ptr<CTechAnalysisObj> ind)
{
    if (panel < 0 || panel >= static_cast<int>(m_aPanels.size()) || !ind)
        return false;
    if (panel == 0 && IsTrendMode()) {
        // the trend's main region is its price line, never an indicator
        AfxMessageBox("分时走势主图不能更换指标!");
        if (m_pView)
            m_pView->Invalidate(FALSE);
        return false;
    }
    CDrawChart& p = *m_aPanels[static_cast<std::size_t>(panel)];
    if (!p.SetIndicator(std::move(ind), 0))
        return false;
    p.m_strName = p.CurrentIndicator()->m_szName;
    UpdatePanelScales();
    if (m_series.Count() > 0)
        p.SetData(m_series.Count(), 0, ShownBars(), 0);
    p.Recalc();
    if (m_pView)
        m_pView->Invalidate(FALSE);
    return true;
}

namespace {
// the indicators new regions take, region 1 first
const char* const kDefaultSet[] = {"VOL", "MACD", "KDJ", "RSI", "WR", "CCI", "BIAS", "OBV"};
} // namespace

void CKLineChartObj::SetPanelCount(int n)
{
    n = std::clamp(n, 1, 8);
    const std::size_t want = static_cast<std::size_t>(n);
    if (m_aPanels.size() > want) {
        m_aPanels.resize(want);
        m_aHeights.resize(want);
    }
    while (m_aPanels.size() < want) {
        const int index = static_cast<int>(m_aPanels.size());
        const char* name = kDefaultSet[(index - 1) % 8];
        auto panel = std::make_unique<CDrawChart>(this, index, name);
        panel->SetIndicator(panel->CreateIndicator(name), 0);
        m_aPanels.push_back(std::move(panel));
        m_aHeights.push_back(m_aHeights.size() > 1 ? m_aHeights.back() : 0.4f);
    }
    m_aSavedHeights.clear();
    if (m_nActivePanel >= n)
        m_nActivePanel = n - 1;
    UpdatePanelScales();
    for (auto& p : m_aPanels)
        p->SetBarWidth(m_fBarWidth);
    LayoutPanels();
    FeedPanels(0, 0);
    if (m_pView)
        m_pView->Invalidate(FALSE);
}

void CKLineChartObj::SetTrendDays(int days)
{
    m_series.m_nDays = std::clamp(days, 0, 5); // the layouts of this mode are the intraday table's
    if (!IsTrendMode())
        return;
    // the trend's regions: the price line, its volume and MACD; the price region's formula is saved
    // into a store that has none yet
    if (CFormulaStore* store = ChartFormulaStore(Services().Frame()))
        EnsureTrendFormula(*store);
    m_aPanels.clear();
    static const char* const kTrend[] = {"FenShiTu", "VOLFS", "MACD"};
    int index = 0;
    for (const char* name : kTrend) {
        m_aPanels.push_back(std::make_unique<CDrawChart>(this, index++, name));
        m_aPanels.back()->SetIndicator(m_aPanels.back()->CreateIndicator(name), 0);
    }
    m_aHeights = {0.6f, 0.2f, 0.2f};
    m_aSavedHeights.clear();
    UpdatePanelScales();
    LayoutPanels();
    ResetTrendDay();
}

bool CKLineChartObj::TrendSlotRec(SlotTimeRec& rec) const
{
    if (m_series.IsStock()) {
        const SESSIONTABLE* sess = GetMarketSessionTable(Services().Securities(), m_key[0]);
        const int type = m_key[0] & 0x0F;
        if (!sess || type > 5)
            return false;
        const SESSIONENTRY& e = sess->aEntry[type];
        if (!(e.wOpen1 < e.wClose1 && e.wClose1 <= e.wOpen2 && e.wOpen2 < e.wClose2))
            return false;
        rec = SlotTimeForShares(e.wOpen1, e.wClose1, e.wOpen2, e.wClose2);
    } else {
        const TradeTimeRec* r = FindJyTimeRecord(Services().FrameTables(), m_key.data());
        if (!r)
            return false;
        rec = SlotTimeFromTradeTime(r->data());
    }
    return rec.nSlotsPerDay > 0 && rec.wCloseMinute > 0 && rec.TradingDaySlots() <= 1440;
}

void CKLineChartObj::FindTrendDays()
{
    m_aDayStarts.clear();
    const int n = m_series.Count();
    const Bar* bars = m_series.Bars();
    // days by trading date: a contract's night session opens the next trading day
    const bool futures = !m_series.IsStock();
    for (int i = 0; i < n; ++i)
        if (i == 0 || TradingDateOf(bars[i].nTime, futures) != TradingDateOf(bars[i - 1].nTime, futures))
            m_aDayStarts.push_back(i);
    // a day opened before its first deal is the newest, still without bars
    if (n > 0 && m_nOpenedDay > TradingDateOf(bars[n - 1].nTime, futures))
        m_aDayStarts.push_back(n);
}

bool CKLineChartObj::ResetTrendDay()
{
    FindTrendDays();
    SlotTimeRec rec;
    const bool haveSlots = TrendSlotRec(rec);
    int longest = 0;
    for (std::size_t d = 0; d < m_aDayStarts.size(); ++d)
        longest =
            std::max(longest, (d + 1 < m_aDayStarts.size() ? m_aDayStarts[d + 1] : m_series.Count()) - m_aDayStarts[d]);
    // a day's slots are its sessions' minutes; without a session record the fullest day held, at least a
    // share's four hours
    m_nSlotsPerDay = haveSlots ? rec.TradingDaySlots() : std::max(240, longest);
    m_nBaseSlot = FindDayBase(m_aDayStarts, m_series.m_nDays, &m_nDayIndex);
    m_strPeriod = m_series.m_nDays <= 1 ? std::string(" 分时图") : std::to_string(m_series.m_nDays) + "天分时";
    // the days shown lie in their minutes' slots: a minute without a deal keeps its column, so that every
    // later minute, the time axis and the session separators stay where their times are
    bool changed = false;
    const int n = m_series.Count();
    if (haveSlots && m_nDayIndex > 0 && !m_series.UsesLongHis()) {
        const int firstShown = static_cast<int>(m_aDayStarts.size()) - m_nDayIndex;
        std::vector<Bar> laid = LayTrendSlots(m_series.Bars(), n, m_aDayStarts, firstShown, rec, m_series.IsStock());
        changed = static_cast<int>(laid.size()) != n ||
                  std::memcmp(laid.data(), m_series.Bars(), laid.size() * sizeof(Bar)) != 0;
        if (changed) {
            m_series.RawBars() = std::move(laid);
            FindTrendDays();
            m_nBaseSlot = FindDayBase(m_aDayStarts, m_series.m_nDays, &m_nDayIndex);
            if (m_nCursor >= m_series.Count())
                m_nCursor = m_series.Count() - 1;
        }
    }
    return changed;
}

void CKLineChartObj::SetVisibleDays(bool repaint)
{
    if (!IsTrendMode() || m_aPanels.empty())
        return;
    const float pitch = m_fBarWidth;
    const int base = m_nBaseSlot;
    const bool relaid = ResetTrendDay();
    if (relaid)
        FeedPanels(0, 0); // the bars were laid again: the regions hold them anew
    const int shown = m_series.m_nDays * m_nSlotsPerDay;
    const int width = m_aPanels.front()->m_rcInner.Width() - 2;
    if (width > 0 && shown > 0) {
        m_fBarWidth = static_cast<float>(width) / static_cast<float>(shown);
        for (auto& p : m_aPanels) {
            p->SetBarWidth(m_fBarWidth);
            p->ScrollTo(m_nBaseSlot);
        }
    }
    if (m_nCursor >= 0 && m_nCursor < m_nBaseSlot)
        MoveCursor(m_nBaseSlot, m_nCursorY);
    // a live minute that leaves the days as they were repaints only what it changed
    if (m_pView && (repaint || relaid || pitch != m_fBarWidth || base != m_nBaseSlot))
        m_pView->Invalidate(FALSE);
}

int CKLineChartObj::FitBars()
{
    SetVisibleDays();
    // one day more than shown is asked, so that the oldest day shown is whole
    const int held = static_cast<int>(m_aDayStarts.size());
    return held > m_series.m_nDays ? 0 : (m_series.m_nDays + 1 - held) * m_nSlotsPerDay;
}

int CKLineChartObj::HitPanel(CPoint pt)
{
    for (std::size_t i = 0; i < m_aPanels.size(); ++i)
        if (m_aPanels[i]->m_rcPos.PtInRect(pt)) {
            m_nActivePanel = static_cast<int>(i);
            return m_nActivePanel;
        }
    return -1;
}

bool CKLineChartObj::MoveHandleTo(CPoint pt)
{
    if (m_nActivePanel < 0 || m_nActivePanel >= static_cast<int>(m_aPanels.size()))
        return false;
    if (!m_aPanels[static_cast<std::size_t>(m_nActivePanel)]->m_rcPos.PtInRect(pt) && HitPanel(pt) < 0)
        return false;
    const int hit = m_aPanels[static_cast<std::size_t>(m_nActivePanel)]->HitTest(pt.x, pt.y, 18);
    if (hit <= 0 || hit > m_series.Count() || (hit - 1 == m_nCursor && pt.y == m_nCursorY && m_bCursorShown))
        return false;
    MoveCursor(hit - 1, pt.y);
    return true;
}

int CKLineChartObj::HitTest(CPoint pt, int flags)
{
    if (flags == 0)
        return 0;
    const int old = m_nActivePanel;
    m_nActivePanel = -1;
    HitPanel(pt);
    // a press that only changes the active region goes no further
    if (old != m_nActivePanel && (flags & 0x20))
        return 0;
    if (m_nActivePanel < 0)
        return 0;
    const int panel = m_nActivePanel;
    const int r = m_aPanels[static_cast<std::size_t>(panel)]->HitTest(pt.x, pt.y, 1);
    if (r > 0) {
        if (r > m_series.Count())
            return 0;
        if ((flags & 0x80) && panel > 0) {
            // a double click in a lower region maximises it, or restores the regions
            FoldRows(panel);
            return HIT_FOLDED;
        }
        if ((flags & 0x80) && m_bCursorShown) {
            MoveCursor(-1);
            return -1;
        }
        if (r - 1 != m_nCursor || pt.y != m_nCursorY || !m_bCursorShown)
            MoveCursor(r - 1, pt.y);
        return r;
    }
    if (r == -1) {
        // left of the plot
        if ((flags & 0x20) && m_bCursorShown) {
            MoveCursor(-1);
            return -1;
        }
        if (flags & 0x80) {
            // a double click there is the chart's Enter; one it has no use for is the page's
            if (!OnEnter())
                PostPageCommand(PageCommand::OpenSelection);
            return -1;
        }
    }
    return 0;
}

void CKLineChartObj::OnDoubleClick(int hit)
{
    if (hit == 0 && m_nActivePanel >= 0 && m_nActivePanel < static_cast<int>(m_aPanels.size())) {
        if (m_aPanels[static_cast<std::size_t>(m_nActivePanel)]->EditParams() && m_pView)
            m_pView->Invalidate(FALSE);
        return;
    }
    // only a hit on a bar, with the cursor on a bar after the first (a hit left of the plot has posted
    // Enter, which asks already)
    if (hit > 0 && m_nCursor > 0)
        SendHistoryTrend(m_nCursor);
}

bool CKLineChartObj::SendHistoryTrend(int bar)
{
    if (m_key[0] >= 48 || !m_fnSend)
        return false;
    std::array<BYTE, 26> req{};
    if (!BuildHistoryTrendRequest(bar, 0, req))
        return false;
    m_fnSend(req.data(), static_cast<int>(req.size()));
    return true;
}

void CKLineChartObj::AddIndicator(CDrawChart& active, std::unique_ptr<CTechAnalysisObj> ind)
{
    if (!ind)
        return;
    active.SetIndicator(std::move(ind), 1);
    UpdatePanelScales();
    active.SetData(m_series.Count(), 0, ShownBars(), 0);
    if (m_pView)
        m_pView->Invalidate(FALSE);
}

void CKLineChartObj::OnAddMaOrVol(UINT id, CDrawChart& active)
{
    AddIndicator(active, active.CreateIndicator(id == ID_INDICATOR_MA ? "MA" : "VOL"));
}

void CKLineChartObj::OnPanelCount(UINT id, CDrawChart&) { SetPanelCount(static_cast<int>(id - ID_PANELS_BASE)); }

void CKLineChartObj::OnSelectIndicator(UINT, CDrawChart& active)
{
    // the chooser: the chosen indicator replaces the active region's
    CSelectIndicatorDlg dlg(ChartFormulaStore(Services().Frame()), m_pView);
    if (dlg.DoModal() != IDOK)
        return;
    auto ind = active.CreateIndicator(dlg.m_strChosen);
    if (!ind)
        return;
    auto* f = dynamic_cast<CTechObjFormer*>(ind.get());
    if (f && f->m_byOverlay && active.m_kind != PanelKind::Price) {
        AfxMessageBox("错误:当前图区无K线!");
        return;
    }
    ChangeIndicator(m_nActivePanel, std::move(ind));
}

void CKLineChartObj::OnIndicatorParams(UINT, CDrawChart& active)
{
    if (active.EditParams() && m_pView)
        m_pView->Invalidate(FALSE);
}

void CKLineChartObj::OnRemoveOverlays(UINT, CDrawChart& active)
{
    active.RemoveIndicators(true);
    if (m_pView)
        m_pView->Invalidate(FALSE);
}

void CKLineChartObj::OnTowerLine(UINT, CDrawChart& active)
{
    ChangeIndicator(m_nActivePanel, active.CreateIndicatorById(5000));
}

void CKLineChartObj::OnNamedIndicator(UINT id, CDrawChart& active)
{
    // open interest, close line, bare candles: the formulas of those names when the store has them
    static const char* const kNames[] = {"CCL", "SPJ", "KLINE"};
    ChangeIndicator(m_nActivePanel, active.CreateIndicator(kNames[id - ID_INDICATOR_CCL]));
}

void CKLineChartObj::OnBarStyle(UINT id, CDrawChart& active)
{
    // the tower line drew in the bars' place: leaving it puts the moving averages back over the bars
    if (const CTechAnalysisObj* cur = active.CurrentIndicator(); cur && cur->m_nId == 5000)
        ChangeIndicator(m_nActivePanel, active.CreateIndicator("MA"));
    SetBarStyle(m_nActivePanel, id == ID_BAR_CANDLE ? 1 : id == ID_BAR_OHLC ? 2 : 4);
}

void CKLineChartObj::OnSecondAxis(UINT, CDrawChart&)
{
    // the second axis belongs to the arbitrage chart
    AfxMessageBox("错误:仅套利分析有第二坐标!");
}

void CKLineChartObj::OnRemoveExpert(UINT, CDrawChart& active) { active.RemoveIndicators(false); }

void CKLineChartObj::OnIndicatorOverlay(UINT, CDrawChart&)
{
    ChartChoices().bIndicatorOverlay = !ChartChoices().bIndicatorOverlay;
}

void CKLineChartObj::OnHistoryTrend(UINT, CDrawChart&)
{
    if (m_nCursor > 0)
        SendHistoryTrend(m_nCursor);
}

void CKLineChartObj::OnAxisDirection(UINT id, CDrawChart&) { SetInverted(m_nActivePanel, id == ID_AXIS_INVERT); }

// the history review's end time is not this chart's
void CKLineChartObj::OnNotThisChart(UINT, CDrawChart&) {}

void CKLineChartObj::OnFormulaIndicator(UINT id, CDrawChart& active)
{
    CFormulaStore* store = ChartFormulaStore(Services().Frame());
    const int i = static_cast<int>(id - ID_FORMULA_FIRST);
    if (store && i < store->GetCount())
        AddIndicator(active, active.CreateIndicator(store->GetName(i)));
}

bool CKLineChartObj::OnCommand(UINT id)
{
    if (m_aPanels.empty())
        return false;
    if (m_nActivePanel < 0 || m_nActivePanel >= static_cast<int>(m_aPanels.size()))
        m_nActivePanel = static_cast<int>(m_aPanels.size()) - 1;
    // a formula command exists for each formula of the store only: the ids above them in that range
    // are the frame's (复合字段关联设置, 交易终端 ...)
    if (id >= ID_FORMULA_FIRST && id <= ID_FORMULA_LAST && id != ID_HISTORY_REVIEW_END) {
        const CFormulaStore* store = ChartFormulaStore(Services().Frame());
        if (!store || id - ID_FORMULA_FIRST >= static_cast<UINT>(store->GetCount()))
            return false;
    }
    using Handler = void (CKLineChartObj::*)(UINT, CDrawChart&);
    // the review's end comes before the formula range that holds it
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_INDICATOR_MA, ID_INDICATOR_VOL, &CKLineChartObj::OnAddMaOrVol},
        {ID_PANELS_FIRST, ID_PANELS_LAST, &CKLineChartObj::OnPanelCount},
        {ID_SELECT_INDICATOR, ID_EXPERT_INDICATOR, &CKLineChartObj::OnSelectIndicator},
        {ID_INDICATOR_PARAMS, &CKLineChartObj::OnIndicatorParams},
        {ID_REMOVE_OVERLAYS, &CKLineChartObj::OnRemoveOverlays},
        {ID_TOWER_LINE, &CKLineChartObj::OnTowerLine},
        {ID_INDICATOR_CCL, ID_INDICATOR_CANDLES, &CKLineChartObj::OnNamedIndicator},
        {ID_BAR_CANDLE, ID_BAR_OHLC, &CKLineChartObj::OnBarStyle},
        {ID_BAR_POINT_FIGURE, ID_BAR_POINT_FIGURE, &CKLineChartObj::OnBarStyle},
        {ID_SECOND_AXIS_INDICATOR, &CKLineChartObj::OnSecondAxis},
        {ID_REMOVE_EXPERT, &CKLineChartObj::OnRemoveExpert},
        {ID_INDICATOR_OVERLAY, &CKLineChartObj::OnIndicatorOverlay},
        {ID_HISTORY_TREND, &CKLineChartObj::OnHistoryTrend},
        {ID_AXIS_INVERT, ID_AXIS_NORMAL, &CKLineChartObj::OnAxisDirection},
        {ID_HISTORY_REVIEW_END, &CKLineChartObj::OnNotThisChart},
        {ID_FORMULA_FIRST, ID_FORMULA_LAST, &CKLineChartObj::OnFormulaIndicator},
    };
    return CallIdHandler(kCommands, this, id, id, *m_aPanels[static_cast<std::size_t>(m_nActivePanel)]);
}

void CKLineChartObj::OnFormulaSaved(const std::string& name)
{
    bool any = false;
    for (auto& p : m_aPanels)
        if (p->RefreshFormulaIndicators(name)) {
            p->SetData(m_series.Count(), 0, ShownBars(), 0);
            any = true;
        }
    if (any && m_pView)
        m_pView->Invalidate(FALSE);
}

std::array<BYTE, 12> CKLineChartObj::LayoutKey() const
{
    std::array<BYTE, 12> k{};
    std::memcpy(k.data(), m_key.data(), 10);
    k[10] = m_series.m_bMarketFlag;
    k[11] = static_cast<BYTE>(m_series.m_nPeriod);
    return k;
}

std::vector<BYTE> CKLineChartObj::BuildLayoutBlob() const
{
    std::vector<BYTE> blob(kLayoutBlobSize, 0);
    const std::size_t panels = std::min<std::size_t>(m_aPanels.size(), 15);
    blob[0] = static_cast<BYTE>(panels);
    const std::vector<float>& heights = m_aSavedHeights.empty() ? m_aHeights : m_aSavedHeights;
    float sum = 0;
    for (std::size_t i = 0; i < panels && i < heights.size(); ++i)
        sum += heights[i];
    for (std::size_t i = 0; i < panels && i < heights.size(); ++i) {
        const float f = sum > 0 ? heights[i] / sum : 0;
        std::memcpy(&blob[1 + 4 * i], &f, 4);
    }
    std::vector<INDICATORENTRY> entries;
    for (std::size_t i = 0; i < panels; ++i)
        if (!m_aPanels[i]->SaveIndicatorList(entries))
            break;
    for (std::size_t i = 0; i < entries.size() && i < 20; ++i)
        std::memcpy(&blob[61 + 60 * i], &entries[i], 60);
    return blob;
}

bool CKLineChartObj::ApplyLayoutBlob(const BYTE* p, std::size_t n)
{
    LayoutPlan plan;
    return ParseLayoutBlob(p, n, plan) && ApplyLayoutPlan(plan);
}

bool CKLineChartObj::ApplyLayoutPlan(const LayoutPlan& plan)
{
    const int panels = static_cast<int>(plan.aHeights.size());
    if (panels < 1)
        return false;
    std::vector<std::vector<const LayoutEntry*>> byPanel(static_cast<std::size_t>(panels));
    for (const LayoutEntry& e : plan.aEntries)
        if (e.nPanel < panels)
            byPanel[static_cast<std::size_t>(e.nPanel)].push_back(&e);
    // a region left without a sound indicator keeps the default set's
    static const char* const kFill[] = {"MA", "VOL", "MACD", "KDJ", "RSI", "BOLL", "WR", "CCI"};
    std::vector<std::unique_ptr<CDrawChart>> made;
    for (int i = 0; i < panels; ++i) {
        const auto& list = byPanel[static_cast<std::size_t>(i)];
        const std::string first = list.empty() ? kFill[i % 8] : list.front()->strName;
        auto panel = std::make_unique<CDrawChart>(this, i, first);
        for (std::size_t k = 0; k < list.size(); ++k) {
            FORMERSETTINGS s;
            std::memcpy(&s, list[k]->abSettings.data(), sizeof s);
            panel->SetIndicator(panel->CreateIndicator(list[k]->strName, &s), k == 0 ? 0 : 1);
        }
        if (panel->m_aIndicators.empty() && i > 0)
            panel->SetIndicator(panel->CreateIndicator(kFill[i % 8]), 0);
        made.push_back(std::move(panel));
    }
    m_aPanels = std::move(made);
    m_aHeights = plan.aHeights;
    for (float& f : m_aHeights)
        if (f <= 0)
            f = 0.1f;
    m_aSavedHeights.clear();
    if (m_nActivePanel >= panels)
        m_nActivePanel = panels - 1;
    UpdatePanelScales();
    for (auto& panel : m_aPanels)
        panel->SetBarWidth(m_fBarWidth);
    LayoutPanels();
    FeedPanels(0, 0);
    return true;
}

LayoutMode CKLineChartObj::Mode() const { return LayoutModeFor(m_series.m_nPeriod, IsTrendMode()); }

bool CKLineChartObj::SaveLayout(std::vector<std::string>& table, std::uint32_t now) const
{
    if (m_aPanels.empty())
        return false;
    return StoreLayoutRecord(table, LayoutKey(), BuildLayoutBlob(), m_builtFrom, now);
}

bool CKLineChartObj::LoadLayout(const std::vector<std::string>& table, const std::string& head)
{
    const LayoutFind f = FindLayout(table, head, LayoutKey());
    if (!f.pBlob || !ApplyLayoutBlob(f.pBlob, kLayoutBlobSize))
        return false;
    // a layout taken from another period or from the default is stored for this key only once changed
    if (f.nMatch == 0)
        m_builtFrom.clear();
    else
        m_builtFrom = BuildLayoutBlob();
    return true;
}

bool CKLineChartObj::StoreAsDefault(std::string& head) const
{
    return !m_aPanels.empty() && StoreDefaultLayout(head, BuildLayoutBlob());
}

bool CKLineChartObj::BuildHistoryTrendRequest(int bar, WORD serial, std::array<BYTE, 26>& out) const
{
    // every byte is written: nothing of an earlier request goes to the server
    out.fill(0);
    if (bar < 0 || bar >= m_series.Count())
        return false;
    out[0] = 0x00;
    out[1] = 0x0F;
    out[8] = static_cast<BYTE>(serial);
    out[9] = static_cast<BYTE>(serial >> 8);
    out[10] = 2;
    std::memcpy(&out[12], m_key.data(), 7);
    const std::uint32_t day = static_cast<std::uint32_t>(TimeToDate(m_series.Bars()[bar].nTime));
    std::memcpy(&out[19], &day, 4);
    return true;
}

void CKLineChartObj::FoldRows(int row)
{
    if (row < 0 || row >= static_cast<int>(m_aPanels.size()))
        return;
    if (m_aSavedHeights.empty()) {
        if (m_aPanels.size() < 2)
            return;
        m_aSavedHeights = m_aHeights;
        for (std::size_t i = 0; i < m_aHeights.size(); ++i)
            m_aHeights[i] = static_cast<int>(i) == row ? 1.0f : 0.0f;
    } else {
        m_aHeights = m_aSavedHeights;
        m_aSavedHeights.clear();
    }
    LayoutPanels();
}

std::string CKLineChartObj::GetBarTimeText(int bar) const
{
    if (bar < 0 || bar >= m_series.Count())
        return {};
    std::time_t t = m_series.Bars()[bar].nTime;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[48];
    if (m_series.m_nPeriod >= PERIOD_DAY) {
        static const char* const kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
        const int wd = tm.tm_wday >= 0 && tm.tm_wday <= 6 ? tm.tm_wday : 0;
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d,%s", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday, kWeekdays[wd]);
    } else {
        std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    }
    return buf;
}

void CKLineChartObj::SetInverted(int panel, bool inverted)
{
    if (panel < 0 || panel >= static_cast<int>(m_aPanels.size()))
        return;
    CDrawChart& p = *m_aPanels[static_cast<std::size_t>(panel)];
    p.m_byFlag = inverted ? 1 : 0;
    for (auto& ind : p.m_aIndicators)
        ind->m_dwStyle = inverted ? (ind->m_dwStyle | 0x40) : (ind->m_dwStyle & ~0x40u);
    p.MoveTo(p.m_rcPos); // rows laid out again from the other edge
    p.Recalc();
    if (m_pView)
        m_pView->Invalidate(FALSE);
}

void CKLineChartObj::SetBarStyle(int panel, int style)
{
    if (panel < 0 || panel >= static_cast<int>(m_aPanels.size()))
        return;
    m_aPanels[static_cast<std::size_t>(panel)]->m_byUserBarStyle = static_cast<BYTE>(style);
    if (m_pView)
        m_pView->Invalidate(FALSE);
}

int CKLineChartObj::IsNewDayBar(int bar, std::string& text) const
{
    const int n = m_series.Count();
    const int period = m_series.m_nPeriod;
    for (int i = std::max(bar, 0); i < n; ++i) {
        // the first bar is compared with the start of the calendar
        std::time_t prev = i == 0 ? 86400 : m_series.Bars()[i - 1].nTime;
        std::time_t cur = m_series.Bars()[i].nTime;
        std::tm a{}, b{};
        localtime_r(&prev, &a);
        localtime_r(&cur, &b);
        bool changed;
        if (period < PERIOD_DAY)
            changed = a.tm_mday != b.tm_mday;
        else if (period == PERIOD_DAY)
            changed = a.tm_mon != b.tm_mon || a.tm_year != b.tm_year;
        else
            changed = a.tm_year != b.tm_year;
        if (!changed)
            continue;
        char buf[16];
        if (period < PERIOD_DAY)
            std::snprintf(buf, sizeof buf, "%02d %02d", b.tm_mon + 1, b.tm_mday);
        else
            std::snprintf(buf, sizeof buf, "%02d %02d", b.tm_year % 100, b.tm_mon + 1);
        text = buf;
        return i;
    }
    return -1;
}

int CKLineChartObj::TitleBar() const
{
    const int n = m_series.Count();
    return m_bCursorShown && m_nCursor >= 0 && m_nCursor < n ? m_nCursor : n - 1;
}

std::string CKLineChartObj::PanelTitle(const CDrawChart& panel) const
{
    const int n = m_series.Count();
    const int at = m_bCursorShown && m_nCursor >= 0 ? m_nCursor : n - 1;
    if (panel.m_kind == PanelKind::Empty)
        return panel.m_strName;
    if (n == 0 || at < 0 || at >= n)
        return panel.m_kind == PanelKind::Price ? m_strPeriod : panel.m_strName;
    const Bar& b = ShownBars()[at];
    char buf[160];
    if (panel.m_kind == PanelKind::Volume) {
        std::snprintf(buf, sizeof buf, "VOL  %ld", static_cast<long>(b.nVolume / static_cast<long>(m_nVolDivisor)));
        return buf;
    }
    const double d = m_nPriceDivisor ? m_nPriceDivisor : 1;
    std::snprintf(buf, sizeof buf, "%s  开 %.*f  高 %.*f  低 %.*f  收 %.*f", m_strPeriod.c_str(), m_nDecimals,
                  b.nOpen / d, m_nDecimals, b.nHigh / d, m_nDecimals, b.nLow / d, m_nDecimals, b.nClose / d);
    return buf;
}

LONG CKLineChartObj::TurnoverOf(const Bar& b) const
{
    // the share's turnover base is its per-number capital record; without one there is no turnover
    BYTE key[9];
    std::memcpy(key, m_key.data(), 9);
    const STOCKCODE* rec = FindStockRecord(Services().Securities(), key, false);
    if (!rec)
        return -1;
    const bool first = (m_key[0] & 0xF0) == 0x10;
    const STOCKCAPITAL* table = first ? Services().Securities().aShCapital : Services().Securities().aSzCapital;
    const int count = first ? Services().Securities().nShCapital : Services().Securities().nSzCapital;
    const double base = table && rec->wNumber < count ? table[rec->wNumber].dCapital : 0;
    if (!(base > 0))
        return -1;
    // hands x 100 over the capital's 10000 shares: hundredths of a percent (see market/Records.h)
    return TruncToInt(static_cast<double>(b.nVolume) / base * 100 + 0.5);
}

std::array<LONG, 10> CKLineChartObj::CursorValues() const
{
    std::array<LONG, 10> a{};
    const int n = m_series.Count();
    const int at = m_bCursorShown && m_nCursor >= 0 ? m_nCursor : n - 1;
    if (at < 0 || at >= n)
        return a;
    const Bar* bars = ShownBars();
    const Bar& b = bars[at];
    std::time_t t = b.nTime;
    a[0] = m_series.m_nPeriod >= PERIOD_DAY ? TimeToDate(t) : TimeToInt(t, true);
    a[1] = b.nOpen;
    a[2] = b.nHigh;
    a[3] = b.nLow;
    a[4] = b.nClose;
    a[5] = m_key[0] < 48 ? b.nExtra : 0;
    a[6] = static_cast<LONG>(b.nVolume / static_cast<LONG>(m_nVolDivisor ? m_nVolDivisor : 1));
    a[7] = m_key[0] >= 48 ? b.nExtra : 0;
    a[8] = at > 0 ? bars[at - 1].nClose : b.nOpen;
    a[9] = m_key[0] >= 48 ? (at > 0 ? b.nExtra - bars[at - 1].nExtra : b.nExtra) : TurnoverOf(b);
    return a;
}

bool CKLineChartObj::FitAxisStrip(CDC* dc)
{
    if (m_aPanels.empty())
        return false;
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(20));
    // the label's box ends 2 pixels left of the plot and starts a pixel inside the region's edge
    int need = kAxisStrip;
    for (const auto& p : m_aPanels)
        for (const CDrawChart::AxisLabel& l : p->AxisLabels()) {
            const std::string t = CDrawChart::ShortestAxisText(l.text);
            need = std::max(need, dc->GetTextExtent(t.c_str(), static_cast<int>(t.size())).cx + 4);
        }
    // a trend's change labels stand in a strip of their own right of the plots, never on the lines
    int right = kRightEdge;
    if (IsTrendMode()) {
        right = kTrendChangeStrip;
        for (const auto& p : m_aPanels)
            if (IsTrendPriceRegion(*p))
                for (const CDrawChart::AxisLabel& l : TrendChangeLabels(*p))
                    right = std::max(right, dc->GetTextExtent(l.text.c_str(), static_cast<int>(l.text.size())).cx + 4);
    }
    const int digit = dc->GetTextExtent("0", 1).cx;
    dc->SelectObject(oldFont);
    // every region keeps the same strips, so that their columns stay aligned; a strip only a little
    // wider than needed stays, or the bars would shift at every small change of the range
    auto keep = [&](int want, int now) { return want < now && now - want <= digit ? now : want; };
    need = keep(need, m_aPanels.front()->m_rcMargin.left);
    if (right > kRightEdge)
        right = keep(right, m_aPanels.front()->m_rcMargin.right);
    bool changed = false;
    for (auto& p : m_aPanels)
        if (p->m_rcMargin.left != need || p->m_rcMargin.right != right) {
            p->m_rcMargin.left = need;
            p->m_rcMargin.right = right;
            changed = true;
        }
    if (changed) {
        LayoutPanels();
        SetVisibleDays(false); // the trend's days fill the plots' new width
    }
    return changed;
}

void CKLineChartObj::Draw(CDC* dc, const CRect& clip)
{
    CRect part;
    if (!part.IntersectRect(&m_rcPos, &clip))
        return;
    // labels of many digits widen the value strip before anything is drawn (a partial repaint comes
    // only where the scales stayed)
    if (part == m_rcPos && FitAxisStrip(dc) && m_pView)
        m_pView->Invalidate(FALSE);
    dc->FillSolidRect(&part, Services().Color(1));
    // the report line: code, name, period
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(3));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Services().Color(80));
    CRect hr(m_rcPos.left + 4, m_rcPos.top, m_rcPos.right - 4, m_rcPos.top + kTitleHeight);
    if (CRect meet; meet.IntersectRect(&hr, &clip)) {
        std::string head = m_strTitleCode + "  " + m_strPeriod;
        dc->DrawText(head.c_str(), static_cast<int>(head.size()), &hr,
                     DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    for (auto& p : m_aPanels)
        if (p->m_rcPos.Height() > 0) {
            p->Draw(dc, clip);
            if (p == m_aPanels.front())
                DrawMarks(dc, *p);
            PaintDrawings(dc, *p);
        }
    if (CRect meet; meet.IntersectRect(&m_rcTimeAxis, &clip))
        DrawTimeAxis(dc);
    dc->SelectObject(oldFont);
}

void CKLineChartObj::DrawParts(CDC* dc, const std::vector<CRect>& parts)
{
    for (const CRect& r : parts)
        Draw(dc, r);
}

void CKLineChartObj::DrawTimeAxis(CDC* dc)
{
    // a tick and a label where a new day (month, year) starts, at most one label a step
    if (m_aPanels.empty() || m_series.Count() == 0)
        return;
    CFont* oldFont = dc->SelectObject(SysCtrlGetFont(20));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Services().Color(80));
    {
        const CDrawChart& main = *m_aPanels.front();
        CPen axisPen(PS_SOLID, 1, Services().Color(96));
        CPen* oldPen = dc->SelectObject(&axisPen);
        const int top = m_rcTimeAxis.top;
        dc->MoveTo(m_rcTimeAxis.left, top);
        dc->LineTo(m_rcTimeAxis.right, top);
        const int labelWidth = dc->GetTextExtent("123456", 6).cx;
        const int step = std::max(1, static_cast<int>(labelWidth / std::max(main.m_fPitch, 1.0f)));
        const int n = m_series.Count();
        const int first = std::max(main.m_nFirst, 0);
        const int last = std::min(first + main.VisibleSpan(), n);
        const bool fullDate = m_series.m_bMarketFlag != 0 || m_series.m_nPeriod >= PERIOD_DAY;
        auto fullText = [&](int bar) {
            std::time_t t = m_series.Bars()[bar].nTime;
            std::tm tm{};
            localtime_r(&t, &tm);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
            return std::string(buf);
        };
        int lastRight = m_rcTimeAxis.left - 1;
        // a label that would run off the band's left or into the previous label is left out (its tick
        // stays); true when it was drawn
        auto label = [&](int x, int left, const std::string& text) {
            CRect tr(x - left, top + 2,
                     x - left + dc->GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx + 2,
                     m_rcTimeAxis.bottom);
            if (tr.left <= lastRight)
                return false;
            dc->DrawText(text.c_str(), static_cast<int>(text.size()), &tr,
                         DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
            lastRight = tr.right;
            return true;
        };
        SlotTimeRec rec;
        const bool sessions = IsTrendMode() && m_nDayIndex > 0 && TrendSlotRec(rec);
        if (sessions) {
            // the trend's days by their sessions: each day's opening, every break and the last close,
            // where the minutes have their slots
            const int perDay = m_nSlotsPerDay;
            const bool shares = m_series.IsStock();
            const bool night = rec.chKind == 'N' && rec.nNightSlots > 0;
            auto hhmm = [](int minute) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60 % 24, minute % 60);
                return std::string(buf);
            };
            // a share's slot is named by its minute's end, a contract's by its start
            const int openMinute = shares ? rec.nFirstMinute - 1 : rec.nFirstMinute;
            struct Mark {
                int slot;
                std::string text;
            };
            std::vector<Mark> inner;
            if (night)
                inner.push_back({rec.nNightSlots, hhmm(openMinute)});
            for (int b = 0; b < rec.nBreaks; ++b)
                inner.push_back({rec.nNightSlots + rec.aBreak[b].nSlot + 1,
                                 hhmm(shares ? rec.aBreak[b].wStart - 1 : rec.aBreak[b].wStart)});
            // the slot x, one past a day's last slot at the right edge of that slot's column
            auto slotX = [&](int bar) {
                if (const int x = main.GetBarX(bar); x >= 0)
                    return x;
                const int x = main.GetBarX(bar - 1);
                return x >= 0 ? x + std::max(1, static_cast<int>(main.m_fPitch)) : -1;
            };
            auto tick = [&](int x) {
                dc->MoveTo(x, top);
                dc->LineTo(x, top + 5);
            };
            const int firstDay = static_cast<int>(m_aDayStarts.size()) - m_nDayIndex;
            for (int d = 0; d < m_nDayIndex; ++d) {
                const int dayBar = m_nBaseSlot + d * perDay;
                // the day's date from its first bar; a day opened before its first deal has none and is
                // the trading day it opened
                const std::size_t k = static_cast<std::size_t>(std::max(0, firstDay + d));
                const int dated = k < m_aDayStarts.size() ? m_aDayStarts[k] : n - 1;
                std::time_t t = dated >= n && m_nOpenedDay > 0 ? DateToTime(m_nOpenedDay)
                                                               : m_series.Bars()[std::clamp(dated, 0, n - 1)].nTime;
                std::tm tm{};
                localtime_r(&t, &tm);
                char buf[24];
                if (const int x = slotX(dayBar); x >= 0) {
                    tick(x);
                    // a night session opens the day: its opening time, and the date of that evening,
                    // so that the days shown are told apart
                    const int opening = night ? rec.wNightOpen : openMinute;
                    if (night && m_nDayIndex == 1)
                        label(x, 14, hhmm(opening));
                    else if (d == 0) {
                        std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                                      opening / 60 % 24, opening % 60);
                        // left of the opening, as far as the band reaches
                        label(x, std::clamp(x - m_rcTimeAxis.left, 0, 52), buf);
                    } else {
                        std::snprintf(buf, sizeof buf, "%02d/%02d", tm.tm_mon + 1, tm.tm_mday);
                        label(x, 14, buf);
                    }
                }
                // a break's time where its neighbours leave a label's width on both sides
                int prevX = slotX(dayBar);
                for (std::size_t j = 0; j < inner.size(); ++j) {
                    const int x = slotX(dayBar + inner[j].slot);
                    const int nextX = slotX(dayBar + (j + 1 < inner.size() ? inner[j + 1].slot : perDay));
                    if (x < 0)
                        continue;
                    tick(x);
                    if ((prevX < 0 || x - prevX >= labelWidth) && (nextX < 0 || nextX - x >= labelWidth))
                        label(x, 14, inner[j].text);
                    prevX = x;
                }
            }
            // the last session's close at the end of the newest day
            if (const int x = slotX(m_nBaseSlot + m_nDayIndex * perDay); x >= 0) {
                // a contract's record keeps its last minute, whose end is the close
                const std::string close = hhmm(shares ? rec.wCloseMinute : rec.wCloseMinute + 1);
                const int w = dc->GetTextExtent(close.c_str(), static_cast<int>(close.size())).cx + 2;
                if (x <= m_rcTimeAxis.right)
                    label(x, w, close);
            }
        }
        bool drawn = sessions;
        for (int i = first; !sessions && i < last;) {
            std::string text;
            const int b = IsNewDayBar(i, text);
            if (b < 0 || b >= last)
                break;
            const int x = main.GetBarX(b);
            dc->MoveTo(x, top);
            dc->LineTo(x, top + 5);
            // only a label that was drawn counts: the first day's label often has no room left of its tick
            if (fullDate)
                drawn = label(x, 60, fullText(b)) || drawn;
            else if (IsTrendMode() && b == first)
                drawn = label(x, 0, GetBarTimeText(b)) || drawn; // the trend's first day from its edge: mm/dd hh:mm
            else if (IsTrendMode())
                drawn = label(x, 14, text.substr(0, 2) + "/" + text.substr(3)) || drawn; // a later day: mm/dd
            else
                drawn = label(x, 14, text) || drawn;
            i = b + step;
        }
        if (!drawn && first < last)
            label(main.GetBarX(first), 0, fullText(first)); // a window inside one day (month, year)
        dc->SelectObject(oldPen);
    }
    // the cursor bar's time in a box on the axis at the cross-hair, kept inside the chart
    if (m_bCursorShown && m_nCursor >= 0 && m_nCursor < m_series.Count()) {
        const int x = m_aPanels.front()->GetBarX(m_nCursor);
        if (x >= 0) {
            const std::string t = GetBarTimeText(m_nCursor);
            const int w = std::max(63, dc->GetTextExtent(t.c_str(), static_cast<int>(t.size())).cx + 6);
            CRect box(x, m_rcTimeAxis.top + 1, x + w, m_rcTimeAxis.top + 18);
            if (box.right > m_rcPos.right)
                box.OffsetRect(m_rcPos.right - box.right, 0);
            dc->FillSolidRect(&box, Services().Color(1));
            CPen pen(PS_SOLID, 1, Services().Color(96));
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(box.left, box.top);
            dc->LineTo(box.right - 1, box.top);
            dc->LineTo(box.right - 1, box.bottom - 1);
            dc->LineTo(box.left, box.bottom - 1);
            dc->LineTo(box.left, box.top);
            dc->SelectObject(old);
            dc->DrawText(t.c_str(), static_cast<int>(t.size()), &box,
                         DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    dc->SelectObject(oldFont);
}

void CKLineChartObj::DrawTitlesNow(CDC* dc)
{
    for (auto& p : m_aPanels)
        if (p->m_rcPos.Height() > 0)
            p->DrawTitles(dc);
}

void CKLineChartObj::DrawCrossHair(CDC* dc)
{
    if (m_bCursorShown)
        DrawCrossHairAt(dc, m_nCursor);
}

void CKLineChartObj::DrawCrossHairAt(CDC* dc, int bar)
{
    if (bar < 0 || bar >= m_series.Count() || m_aPanels.empty())
        return;
    const CDrawChart& main = *m_aPanels.front();
    const int x = main.GetBarX(bar);
    if (x < 0)
        return;
    const Bar& b = m_series.Bars()[bar];
    // the horizontal line at the mouse's row across its region, else at the bar's close
    const CDrawChart* across = &main;
    int y = main.ValueToYClamped(static_cast<float>(b.nClose));
    if (m_nCursorY >= 0)
        for (const auto& p : m_aPanels)
            if (m_nCursorY >= p->m_rcInner.top && m_nCursorY < p->m_rcInner.bottom) {
                across = p.get();
                y = m_nCursorY;
            }
    // over the background the XOR pen shows the cross-hair colour; one equal to the background shows white
    COLORREF xc = (Services().Color(39) ^ Services().Color(1)) & 0xFFFFFF;
    CPen pen(PS_SOLID, 1, xc ? xc : 0xFFFFFF);
    CPen* old = dc->SelectObject(&pen);
    const int rop = dc->SetROP2(R2_XORPEN);
    const int top = m_aPanels.front()->m_rcInner.top + 1;
    const int bottom = m_aPanels.back()->m_rcInner.bottom;
    dc->MoveTo(x, top);
    dc->LineTo(x, bottom);
    dc->MoveTo(across->m_rcInner.left + 1, y);
    dc->LineTo(across->m_rcInner.right, y);
    dc->SetROP2(rop);
    dc->SelectObject(old);
}
