/*
 * Builds the arbitrage chart on top of the K-line chart. The chart's own series is keyed on leg A,
 * while CArbCombo holds both legs' bars, pairs them and produces C, which ShowCombo copies into
 * the chart's bars. SetLegs runs from the constructor, from SetArbPeriod and from the view when it
 * starts over: it reads each leg's code record for divisors, decimals and previous closes, then
 * derives C's coefficients and loads the third and fourth legs' local day history. Answers and
 * quote pushes reach the combo through OnLegAnswer and OnLegQuotes, and each change ends in
 * ShowCombo, which rebinds every formula indicator before recalculating.
 */
#include "charts/QhTechCompTu.h"
#include "platform/core/Clock.h"

#include "charts/core/ChartLayout.h"
#include "formula/TechObjFormer.h"
#include "market/ContractLookups.h"
#include "market/StockTables.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/FileIO.h"
#include "platform/core/Codec.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {
// Widens a leg's seven key bytes to the nine-byte key the code tables and the chart take, with
// both trailing bytes set to 0xFF; every code-table lookup of a leg in this file goes through it.
std::array<BYTE, 9> LegKey9(const ArbLegKey& leg)
{
    std::array<BYTE, 9> k{};
    std::memcpy(k.data(), leg.abKey, 7);
    k[7] = k[8] = 0xFF;
    return k;
}
} // namespace

CQhTechCompTu::CQhTechCompTu(CWnd* view, ArbSetting* def)
    : CKLineChartObj(view, LegKey9(def->aLegs[0]).data(), def->bPeriod, 0), m_pDef(def)
{
    m_byChartKind = 6;
    // The binder captures this, so it is valid only as long as the chart itself.
    m_fnBindLegs = [this](CTechObjFormer& f) { BindLegs(f); };
    SetLegs();
    // the regions the setting keeps, else the pair's defaults
    bool laid = false;
    // A saved layout is tried only when its first byte lies from 1 to kCviMaxPanels; the whole
    // setting, not just abLayout, goes to ParseCviLayout, and a plan that fails to parse or apply
    // falls through to DefaultRegions.
    if (def->abLayout[0] >= 1 && def->abLayout[0] <= kCviMaxPanels) {
        LayoutPlan plan;
        if (ParseCviLayout(std::string(reinterpret_cast<const char*>(def), sizeof *def), plan))
            laid = ApplyLayoutPlan(plan);
    }
    if (!laid)
        DefaultRegions();
}

CQhTechCompTu::~CQhTechCompTu()
{
    for (ArbLeg& l : m_combo.m_legs)
        WriteBackLongHisOf(l.series, l.series.m_bMarket);
}

// Three regions: the first takes half the height and the other two a quarter each (0.5, 0.25,
// 0.25). Afterwards each panel's current indicator is compared by name with kNames at the same
// index; one empty panel or mismatch raises the single system message.
void CQhTechCompTu::DefaultRegions()
{
    static const char* const kNames[] = {"C.MA", "RATIO", "SPREAD"};
    LayoutPlan plan;
    for (int i = 0; i < 3; ++i) {
        plan.aHeights.push_back(i == 0 ? 0.5f : 0.25f);
        LayoutEntry e;
        e.strName = kNames[i];
        e.nPanel = i;
        plan.aEntries.push_back(e);
    }
    ApplyLayoutPlan(plan);
    bool missing = false;
    for (std::size_t i = 0; i < m_aPanels.size(); ++i) {
        const CTechAnalysisObj* ind = m_aPanels[i]->CurrentIndicator();
        missing = missing || !ind || std::string(ind->m_szName) != kNames[i];
    }
    if (missing)
        ShowSystemMessage("TorCQhTechCompTu Error, Pos102!");
}

void CQhTechCompTu::LoadAuxLegs()
{
    // The third and fourth legs sit at aLegs[2] and aLegs[3]. Each is first cleared with divisor
    // 1, and that state remains when its first key byte is 0, it is missing from the tables or it
    // has no local days.
    for (std::size_t k = 0; k < m_aAux.size(); ++k) {
        m_aAux[k].Clear();
        m_aAuxDivisor[k] = 1;
        const ArbLegKey& leg = m_pDef->aLegs[k + 2];
        if (leg.abKey[0] == 0)
            continue;
        auto key = LegKey9(leg);
        const STOCKCODE* rec = FindStockRecord(Services().Securities(), key.data(), false);
        if (!rec)
            continue;
        BYTE flags = 0;
        // A futures leg (first byte 48 or more) takes its divisor from the exchange info, which
        // also fills the flags used for the day-file path; other legs take the market's session
        // word. Either way a result below 1 becomes 1.
        if (key[0] >= 48) {
            SHORT dec = 2;
            m_aAuxDivisor[k] = std::max(GetCodeExchangeInfo(Services().Securities(), key.data(), &dec, &flags), 1);
        } else {
            m_aAuxDivisor[k] = std::max(GetSessionWordB(Services().Securities(), key[0]), 1);
        }
        const bool stock = key[0] < 48;
        // The day file is sought only when the data-dirs mask has bit 1 for a stock leg or bit 2
        // for a futures leg; otherwise the empty path counts as no local data.
        const std::string path =
            (Services().Paths().bDataDirs & (stock ? 1 : 2))
                ? GetHisPath(Services().Paths().strDataDir.c_str(), Services().Paths().strQhDataDir.c_str(), key.data(),
                             PERIOD_DAY, leg.bSelector, flags)
                : std::string();
        std::string msg;
        // No path, no file, a load error or a load with no days all clear the leg and name the
        // contract to the user; the loader's own message is shown only after a successful load.
        if (path.empty() || !FileExists(path) ||
            LoadLocalHis(path, key[0], 0, rec->nPrevClose, ClockNow(), m_aAux[k], &msg) < 0 ||
            m_aAux[k].nLongHisCnt == 0) {
            m_aAux[k].Clear();
            ShowSystemMessage("合约" + LegName(Services().Securities(), leg) + "没有本地日线数据");
            continue;
        }
        if (!msg.empty())
            ShowSystemMessage(msg);
    }
}

// Legs 1 and 2 are A and B, both passed with C's length n so the formula reads them bar for bar
// against C; leg 3 is C with m_nPriceDivisor (0 read as 1) and no key; legs 4 and 5 are the
// auxiliary histories with their own day counts.
void CQhTechCompTu::BindLegs(CTechObjFormer& f) const
{
    const int n = static_cast<int>(m_combo.m_aC.size());
    for (int k = 0; k < 2; ++k)
        f.SetLeg(k + 1, (k == 0 ? m_combo.m_aA : m_combo.m_aB).data(), n, m_aDivisor[static_cast<std::size_t>(k)], 1,
                 m_pDef->aLegs[k].abKey);
    f.SetLeg(3, m_combo.m_aC.data(), n, m_nPriceDivisor ? m_nPriceDivisor : 1, 1, nullptr);
    for (std::size_t k = 0; k < m_aAux.size(); ++k) {
        const LongHis& h = m_aAux[k];
        f.SetLeg(static_cast<int>(k) + 4, h.Active() ? h.aBuf.data() : nullptr, h.nLongHisCnt, m_aAuxDivisor[k], 1,
                 h.Active() ? m_pDef->aLegs[k + 2].abKey : nullptr);
    }
}

// A leg missing from the tables shows the six code bytes after its first. A fixed contract
// (selector 0) shows its whole name; a relative one shows the name's first four bytes and then 主力
// for 7, 指数 for 8, or C and the number, so selector 3 gives the product part plus C3.
std::string CQhTechCompTu::LegName(const SecurityTableViews& views, const ArbLegKey& leg)
{
    auto k = LegKey9(leg);
    const STOCKCODE* rec = FindStockRecord(views, k.data(), false);
    if (!rec)
        return FieldToUtf8(reinterpret_cast<const char*>(leg.abKey + 1), 6);
    const std::string gbk(rec->szName, strnlen(rec->szName, sizeof rec->szName));
    if (leg.bSelector == 0)
        return FieldToUtf8(gbk.data(), gbk.size());
    // a relative contract: the product's part of the name and which month it stands for
    std::string name = FieldToUtf8(gbk.data(), std::min<std::size_t>(gbk.size(), 4));
    if (leg.bSelector == 7)
        return name + "主力";
    if (leg.bSelector == 8)
        return name + "指数";
    return name + "C" + std::to_string(leg.bSelector);
}

std::string CQhTechCompTu::ArbTitle() const
{
    return LegName(Services().Securities(), m_pDef->aLegs[0]) + "与" +
           LegName(Services().Securities(), m_pDef->aLegs[1]) + " 套利分析 虚拟合约C为" +
           (m_pDef->bMode ? "比价" : "差价");
}

bool CQhTechCompTu::SetLegs()
{
    auto keyA = LegKey9(m_pDef->aLegs[0]);
    CKLineChartObj::SetContract(keyA.data());
    // C has no open interest of its own: the volume region shows none
    m_series.m_bMarketFlag = static_cast<BYTE>(m_series.m_bMarketFlag & ~0x02);
    m_series.m_bSelector = m_pDef->aLegs[0].bSelector;
    std::memcpy(m_abPairKey.data(), m_pDef->aLegs[1].abKey, m_abPairKey.size());
    // The old legs' histories are written back before the combo is reset for the period, so the
    // days the answers brought are kept.
    for (ArbLeg& l : m_combo.m_legs)
        WriteBackLongHisOf(l.series, l.series.m_bMarket);
    m_combo.Reset(m_series.m_nPeriod);
    // Quote pushes are ignored until leg B answers again; OnLegQuotes checks this flag.
    m_bLegBAnswered = false;
    bool ok = true;
    for (int k = 0; k < 2; ++k) {
        auto key = LegKey9(m_pDef->aLegs[k]);
        const STOCKCODE* rec = FindStockRecord(Services().Securities(), key.data(), false);
        CKLineSeries& s = m_combo.m_legs[k].series;
        s.m_bMarket = key[0];
        s.m_bSelector = m_pDef->aLegs[k].bSelector;
        s.m_nDayOffset = 0;
        // A leg missing from the tables still has its market and selector set, but it keeps the
        // previous divisor, decimals and previous close; ok turns false, yet the title,
        // coefficients and aux legs are still rebuilt.
        if (!rec) {
            ok = false;
            continue;
        }
        m_aPrevClose[static_cast<std::size_t>(k)] = rec->nPrevClose;
        s.m_nPrevClose = rec->nPrevClose;
        int div = 1;
        SHORT dec = 2;
        // Futures legs take divisor, decimals, market flags (0 read as 1), day offset and contract
        // index from the exchange info; the index is kept for the requests the view builds.
        if (key[0] >= 48) {
            BYTE flags = 0;
            DWORD index = 0;
            div = GetCodeExchangeInfoEx(Services().Securities(), key.data(), &dec, &flags, &index);
            s.m_bMarketFlag = flags ? flags : 1;
            s.m_nDayOffset = GetContractDayOffset(Services().Securities(), static_cast<int>(index));
            m_aContract[static_cast<std::size_t>(k)] = index;
        } else {
            s.m_bMarketFlag = 0;
            dec = static_cast<SHORT>(GetPriceDecimals(rec));
            div = GetSessionWordB(Services().Securities(), key[0]);
            if (div <= 0)
                div = 1000;
        }
        m_aDivisor[static_cast<std::size_t>(k)] = std::max(div, 1);
        m_aDecimals[static_cast<std::size_t>(k)] = dec;
        m_pDef->abFutures[k] = key[0] >= 48 ? 1 : 0;
    }
    m_strTitleCode = ArbTitle();
    ApplyCoeffs();
    LoadAuxLegs();
    return ok;
}

void CQhTechCompTu::ApplyCoeffs()
{
    m_combo.m_k = MakeArbCoeffs(*m_pDef, m_aDivisor[0], m_aDecimals[0], m_aDivisor[1], m_aDecimals[1], m_aPrevClose[0],
                                m_aPrevClose[1]);
    // C's scale is clamped into 1..65535 to fit the WORD divisor: a scale of 0 shows as 1 and
    // 100000 as 65535.
    m_nPriceDivisor = static_cast<WORD>(std::clamp(m_combo.m_k.nScale, 1, 0xFFFF));
    m_nDecimals = static_cast<SHORT>(m_combo.m_k.nDecimals);
    UpdatePanelScales();
}

// prepended is the count of bars added before the old first bar. The cursor moves by it so that it
// stays on the same bar (cursor 10 with 50 prepended becomes 60), and Recalc gets its negative.
// When the chart held no bars, nothing is shifted.
void CQhTechCompTu::ShowCombo(int prepended)
{
    m_nPriceDivisor = static_cast<WORD>(std::clamp(m_combo.m_k.nScale, 1, 0xFFFF));
    m_nDecimals = static_cast<SHORT>(m_combo.m_k.nDecimals);
    UpdatePanelScales();
    std::vector<Bar>& held = m_series.RawBars();
    const bool had = !held.empty();
    held = m_combo.m_aC;
    if (prepended > 0 && had && m_nCursor >= 0)
        m_nCursor += prepended;
    // the legs' arrays may have moved: every formula reads them where they are now
    for (auto& p : m_aPanels)
        for (auto& ind : p->m_aIndicators)
            if (auto* f = dynamic_cast<CTechObjFormer*>(ind.get()))
                BindLegs(*f);
    Recalc(true, prepended > 0 && had ? -prepended : 0);
}

// Returns 0 and leaves *leg and *complete untouched when the combo rejects the packet; a merge
// that adds no bars leaves the chart as it is.
int CQhTechCompTu::OnLegAnswer(const BYTE* p, std::size_t len, int* leg, bool* complete)
{
    int k = -1;
    bool done = false;
    if (!m_combo.TakeLegAnswer(p, len, &k, &done, ClockNow()))
        return 0;
    if (leg)
        *leg = k;
    if (complete)
        *complete = done;
    // Leg B's answer opens OnLegQuotes to live updates.
    if (k == 1)
        m_bLegBAnswered = true;
    // the pair is merged once neither leg waits for its answer
    if (m_combo.m_legs[0].wReqSeq == 0 && m_combo.m_legs[1].wReqSeq == 0) {
        const int added = m_combo.Merge();
        if (added > 0)
            ShowCombo(added);
    }
    return 1;
}

// Skips legs whose live data is not ready and selector-8 legs. OnLegBarChanged comes before ||
// changed, so it runs for every updated leg even after an earlier change. C is shown again only
// once, after both legs.
bool CQhTechCompTu::OnLegQuotes()
{
    if (!m_bLegBAnswered)
        return false;
    bool changed = false;
    for (int k = 0; k < 2; ++k) {
        CKLineSeries& s = m_combo.m_legs[k].series;
        if (!s.m_bLiveReady || s.m_bSelector == 8)
            continue;
        auto key = LegKey9(m_pDef->aLegs[k]);
        LiveQuote q;
        if (!ReadLiveQuote(Services().Securities(), key.data(), s, q))
            continue;
        const int before = s.Count();
        int at = -1;
        if (s.UpdateLive(q, &at, nullptr))
            changed = m_combo.OnLegBarChanged(k, before) || changed;
    }
    if (changed)
        ShowCombo(0);
    return changed;
}

// Flips bMode, recomputes the coefficients, ensures the ratio scale and recombines C from the same
// aligned legs, so no request is needed; the title's last word follows the mode.
void CQhTechCompTu::ToggleMode()
{
    m_pDef->bMode = m_pDef->bMode ? 0 : 1;
    ApplyCoeffs();
    m_combo.EnsureRatioScale();
    m_combo.Recombine();
    m_strTitleCode = ArbTitle();
    ShowCombo(0);
}

// Returns 0 for the current period. Otherwise it stores the period in the setting, applies it,
// reloads the legs and returns the bars the regions still miss, which the view then requests with
// a fresh tally.
int CQhTechCompTu::SetArbPeriod(int period)
{
    if (period == m_series.m_nPeriod)
        return 0;
    m_pDef->bPeriod = static_cast<BYTE>(period);
    ApplyPeriod(period, 0);
    SetLegs();
    return MissingBars();
}
