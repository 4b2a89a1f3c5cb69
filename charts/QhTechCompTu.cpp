#include "charts/QhTechCompTu.h"
#include "platform/core/Clock.h"

#include "charts/core/ChartLayout.h"
#include "market/StockTables.h"
#include "platform/core/Codec.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {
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
    // the regions the setting keeps, else the K-line chart's own (price, volume, MACD of C)
    if (def->abLayout[0] >= 1 && def->abLayout[0] <= kCviMaxPanels) {
        LayoutPlan plan;
        if (ParseCviLayout(std::string(reinterpret_cast<const char*>(def), sizeof *def), plan))
            ApplyLayoutPlan(plan);
    }
    SetLegs();
}

std::string CQhTechCompTu::LegName(const ArbLegKey& leg)
{
    auto k = LegKey9(leg);
    const STOCKCODE* rec = FindStockRecord(k.data(), false);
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
    return LegName(m_pDef->aLegs[0]) + "与" + LegName(m_pDef->aLegs[1]) + " 套利分析 虚拟合约C为" +
           (m_pDef->bMode ? "比价" : "差价");
}

bool CQhTechCompTu::SetLegs()
{
    auto keyA = LegKey9(m_pDef->aLegs[0]);
    CKLineChartObj::SetContract(keyA.data());
    // C has no open interest of its own: the volume region shows none
    m_series.m_bMarketFlag = static_cast<BYTE>(m_series.m_bMarketFlag & ~0x02);
    m_combo.Reset(m_series.m_nPeriod);
    m_bLegBAnswered = false;
    bool ok = true;
    for (int k = 0; k < 2; ++k) {
        auto key = LegKey9(m_pDef->aLegs[k]);
        const STOCKCODE* rec = FindStockRecord(key.data(), false);
        CKLineSeries& s = m_combo.m_legs[k].series;
        s.m_bMarket = key[0];
        s.m_bSelector = m_pDef->aLegs[k].bSelector;
        if (!rec) {
            ok = false;
            continue;
        }
        m_aPrevClose[static_cast<std::size_t>(k)] = rec->nPrevClose;
        s.m_nPrevClose = rec->nPrevClose;
        int div = 1;
        SHORT dec = 2;
        if (key[0] >= 48) {
            BYTE flags = 0;
            DWORD index = 0;
            div = GetCodeExchangeInfoEx(key.data(), &dec, &flags, &index);
            s.m_bMarketFlag = flags ? flags : 1;
            m_aContract[static_cast<std::size_t>(k)] = index;
        } else {
            s.m_bMarketFlag = 0;
            dec = static_cast<SHORT>(GetPriceDecimals(rec));
            div = GetSessionWordB(key[0]);
            if (div <= 0)
                div = 1000;
        }
        m_aDivisor[static_cast<std::size_t>(k)] = std::max(div, 1);
        m_aDecimals[static_cast<std::size_t>(k)] = dec;
        m_pDef->abFutures[k] = key[0] >= 48 ? 1 : 0;
    }
    m_strTitleCode = ArbTitle();
    ApplyCoeffs();
    return ok;
}

void CQhTechCompTu::ApplyCoeffs()
{
    m_combo.m_k = MakeArbCoeffs(*m_pDef, m_aDivisor[0], m_aDecimals[0], m_aDivisor[1], m_aDecimals[1], m_aPrevClose[0],
                                m_aPrevClose[1]);
    m_nPriceDivisor = static_cast<WORD>(std::clamp(m_combo.m_k.nScale, 1, 0xFFFF));
    m_nDecimals = static_cast<SHORT>(m_combo.m_k.nDecimals);
    UpdatePanelScales();
}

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
    Recalc(true, prepended > 0 && had ? -prepended : 0);
}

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
        if (!ReadLiveQuote(key.data(), s, q))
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

void CQhTechCompTu::ToggleMode()
{
    m_pDef->bMode = m_pDef->bMode ? 0 : 1;
    ApplyCoeffs();
    m_combo.EnsureRatioScale();
    m_combo.Recombine();
    m_strTitleCode = ArbTitle();
    ShowCombo(0);
}

int CQhTechCompTu::SetArbPeriod(int period)
{
    if (period == m_series.m_nPeriod)
        return 0;
    m_pDef->bPeriod = static_cast<BYTE>(period);
    ApplyPeriod(period, 0);
    SetLegs();
    return MissingBars();
}
