// The arbitrage analysis page in the running frame against the station: contracts A and B chosen,
// 分析 › 多合约分析 → OK opens the page, whose bars are A - B (F5: A / B) of the two contracts' bars as
// the station serves them; pushes move the newest bar; answers not for a pending leg request change
// nothing; a screen file brings the page back with its legs.
#include "app/MultiContractDlg.h"
#include "app/PageKinds.h"
#include "app/PagesController.h"
#include "app/ScreensController.h"
#include "charts/QhTechCompView.h"
#include "formula/TechObjFormer.h"
#include "market/PageRecords.h"
#include "pages/core/DialogChoices.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/ui/Controls.h"
#include "charts/core/KLineCore.h"
#include "formula/FormulaRecord.h"
#include "formula/FormulaStore.h"
#include "pages/DrawQuoteTable.h"
#include "pages/FrameServices.h"
#include "pages/core/ProgramPaths.h"
#include "support/ChartFrame.h"
#include "support/MouseEvents.h"
#include "program/ProgramLookups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

using bvtest::WaitFor;

class ArbPage : public ChartFrame {
protected:
    void SetUp() override
    {
        ChartFrame::SetUp();
        RegisterPageView(PAGE_MULTI_CHART, &CreateQhTechCompPage); // as the program registers it
    }
    void TearDown() override
    {
        ChartFrame::TearDown();
        RegisterPageView(PAGE_MULTI_CHART, nullptr);
        std::memset(DialogChoices().abCompSetting, 0, sizeof DialogChoices().abCompSetting);
    }
    // the frame logged in to a station whose clock stands on Friday 10:00:20, in the day session
    bool StartInSession()
    {
        t0 = DateToTime(20261211) + 10 * 3600 + 20;
        sim::StationConfig c;
        c.nPushMs = 0;
        c.market.tNow = t0;
        StartStation(c);
        return Start(760) && WaitFor([&] { return Securities().nQhCount > 1; });
    }
    // two contracts (or shares) as the report list's 选为合约A / 选为合约B leave them, then the dialog and OK
    CQhTechCompView* OpenArb(int a, int b, const char* png = nullptr, bool stocks = false, std::vector<int> more = {})
    {
        for (int k = 0; k < 2; ++k) {
            const int i = k == 0 ? a : b;
            std::memset(DialogChoices().ArbContracts()[k], 0, 10);
            std::memcpy(DialogChoices().ArbContracts()[k],
                        (stocks ? Securities().pStockCode : Securities().pQhCode)[i].abKey, 7);
            const SHORT index = static_cast<SHORT>(i);
            std::memcpy(DialogChoices().ArbContracts()[k] + 7, &index, 2);
        }
        // the page that stands before: the pair opens a page of its own
        const CView* before = frame->GetActiveView();
        frame->SendMessage(WM_COMMAND, ID_MULTI_CONTRACT, 0);
        CMultiContractDlg* dlg = frame->Pages().MultiContractDialog();
        if (!dlg || !dlg->GetSafeHwnd())
            return nullptr;
        // the contracts D and E: their slot chosen, then the contract taken as the wizard hands it over
        for (std::size_t k = 0; k < more.size(); ++k) {
            dlg->CheckRadioButton(IDC_MC_SLOT_FIRST, IDC_MC_SLOT_FIRST + 3,
                                  IDC_MC_SLOT_FIRST + 2 + static_cast<int>(k));
            dlg->TakeSecurity(&Securities().pQhCode[more[k]]);
        }
        if (png)
            Render(dlg, png);
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
        CQhTechCompView* v = nullptr;
        if (!WaitFor([&] {
                v = dynamic_cast<CQhTechCompView*>(frame->GetActiveView());
                return v && v != before && v->m_pChart && v->m_pChart->BarCount() > 50 &&
                       v->m_pChart->m_combo.m_legs[0].wReqSeq == 0 && v->m_pChart->m_combo.m_legs[1].wReqSeq == 0;
            }))
            return nullptr;
        return v;
    }
    // the seconds contract i's bars of days and longer are dated on by: its group's day offset
    static int DayOffset(int i)
    {
        return static_cast<int>(Securities().pQhSeries[Securities().pQhInfo[i].chSeries].dwTimeOffset);
    }
    // contract i's bars as the station serves them, by the time the chart dates them
    std::map<int, sim::SimBar> StationBars(int i, int code)
    {
        std::map<int, sim::SimBar> out;
        for (const sim::SimBar& b : station->KLineSeries(true, i, code, 0))
            out[b.nTime + (code >= 0x90 ? DayOffset(i) : 0)] = b;
        return out;
    }
    // every C bar against the two contracts' bars of its time, read from the station on their own
    void ExpectCombined(const CQhTechCompView& v, int a, int b, int code, const std::string& at)
    {
        const auto ba = StationBars(a, code), bb = StationBars(b, code);
        const CArbCombo& c = v.m_pChart->m_combo;
        ASSERT_EQ(v.m_pChart->BarCount(), static_cast<int>(c.m_aC.size())) << at;
        int checked = 0;
        for (std::size_t i = 0; i < c.m_aC.size(); ++i) {
            const Bar& cb = v.m_pChart->Bars()[i];
            auto ia = ba.find(cb.nTime), ib = bb.find(cb.nTime);
            ASSERT_TRUE(ia != ba.end() && ib != bb.end()) << at << " bar " << i;
            const sim::SimBar &x = ia->second, &y = ib->second;
            if (!c.m_k.bRatio) {
                EXPECT_EQ(cb.nClose, x.nClose - y.nClose) << at << " bar " << i;
                EXPECT_EQ(cb.nHigh, x.nHigh - y.nLow) << at << " bar " << i;
                EXPECT_EQ(cb.nLow, x.nLow - y.nHigh) << at << " bar " << i;
            } else {
                const double s = c.m_k.nScale * c.m_k.k0;
                EXPECT_EQ(cb.nClose, static_cast<std::int32_t>(x.nClose * s / y.nClose)) << at << " bar " << i;
                EXPECT_EQ(cb.nHigh, static_cast<std::int32_t>(x.nHigh * s / y.nLow)) << at << " bar " << i;
            }
            ++checked;
        }
        EXPECT_GT(checked, 50) << at;
    }
    std::time_t t0 = 0;
};

TEST_F(ArbPage, BarsAreTheLegsSpreadThenRatioInEachPeriod)
{
    ASSERT_TRUE(StartInSession());
    CQhTechCompView* v = OpenArb(0, 1, "arb_dialog");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_pChart->m_strTitleCode.find("套利分析 虚拟合约C为差价") != std::string::npos, true)
        << v->m_pChart->m_strTitleCode;
    // leg A's first request names leg B as well; both went out as futures legs of days
    const std::string first = station->LastPacket(0xC99B);
    ASSERT_FALSE(first.empty());
    ExpectCombined(*v, 0, 1, 0x90, "spread");
    Render(v, "arb_page_spread");

    Key(v, VK_F1 + 4); // F5
    EXPECT_TRUE(v->m_pChart->m_combo.m_k.bRatio);
    EXPECT_NE(v->m_pChart->m_strTitleCode.find("比价"), std::string::npos);
    ExpectCombined(*v, 0, 1, 0x90, "ratio");
    Render(v, "arb_page_ratio");

    // 5 minutes from the frame's period command: both legs asked again, paired by their minutes
    Key(v, VK_F1 + 4);
    frame->SendMessage(WM_COMMAND, ID_PERIOD_FIRST + 7, 0);
    ASSERT_TRUE(WaitFor([&] {
        return v->m_pChart->m_combo.m_nPeriod == 7 && v->m_pChart->BarCount() > 50 &&
               v->m_pChart->m_combo.m_legs[0].wReqSeq == 0 && v->m_pChart->m_combo.m_legs[1].wReqSeq == 0;
    }));
    EXPECT_FALSE(station->LastPacket(0xC949).empty());
    ExpectCombined(*v, 0, 1, 0x40, "5 minutes");
    Render(v, "arb_page_5min");
}

// the moving average of a formula indicator's first line at the newest bar against the closes it reads
void ExpectMovingAverage(const CTechAnalysisObj* ind, const std::vector<Bar>& bars, double divisor, const char* name)
{
    auto* f = dynamic_cast<const CTechObjFormer*>(ind);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(std::string(f->m_szName), name);
    const int n = static_cast<int>(f->m_aParamValues[0]);
    ASSERT_GT(n, 0);
    ASSERT_GE(bars.size(), static_cast<std::size_t>(n));
    double sum = 0;
    for (std::size_t i = bars.size() - static_cast<std::size_t>(n); i < bars.size(); ++i)
        sum += bars[i].nClose;
    const float got = f->LineValue(0, static_cast<int>(bars.size()) - 1);
    EXPECT_NEAR(got, sum / n / divisor, 0.01) << name;
}

// The pair's default regions read C (the price region's "C.MA"); a region whose formula the store lacks
// keeps the chart's own and the system message says so; "A." and "B." put a formula on a leg.
TEST_F(ArbPage, IndicatorsReadTheLegTheirNamesSay)
{
    ASSERT_TRUE(StartInSession());
    CQhTechCompView* v = OpenArb(0, 1);
    ASSERT_NE(v, nullptr);
    CQhTechCompTu& c = *v->m_pChart;
    ASSERT_EQ(c.m_aPanels.size(), 3u);
    EXPECT_EQ(c.m_strLastMessage, "TorCQhTechCompTu Error, Pos102!");
    EXPECT_TRUE(WaitFor([&] { return c.m_aPanels[0]->CurrentIndicator() != nullptr; }));
    ExpectMovingAverage(c.m_aPanels[0]->CurrentIndicator(), c.m_combo.m_aC, c.m_nPriceDivisor, "C.MA");

    CDrawChart& price = *c.m_aPanels[0];
    for (const char* name : {"A.MA", "B.MA"})
        ASSERT_EQ(price.SetIndicator(price.CreateIndicator(name), 1), 1) << name;
    ExpectMovingAverage(price.m_aIndicators[1].get(), c.m_combo.m_aA, c.m_aDivisor[0], "A.MA");
    ExpectMovingAverage(price.m_aIndicators[2].get(), c.m_combo.m_aB, c.m_aDivisor[1], "B.MA");
    // a push moves both legs' newest bars: the leg formulas follow
    ASSERT_TRUE(ContractsSubscribed({0, 1}));
    const LONG before = c.m_combo.m_aA.back().nClose;
    station->Market().SetContractLast(0, before + 50);
    station->PushOnce();
    ASSERT_TRUE(WaitFor([&] { return c.m_combo.m_aA.back().nClose != before; }));
    ExpectMovingAverage(price.m_aIndicators[1].get(), c.m_combo.m_aA, c.m_aDivisor[0], "A.MA");
    ExpectMovingAverage(price.m_aIndicators[0].get(), c.m_combo.m_aC, c.m_nPriceDivisor, "C.MA");
    Render(v, "arb_page_leg_indicators");
}

// Four legs: A's and B's local day files hold all but their newest days, so they ask only for those; the contracts
// D and E are read from their day files alone and a pair formula reads them by day. A drawing belongs
// to the pair: another pair with the same leg A does not show it, the pair again does.
TEST_F(ArbPage, FourLegsReadTheirDayFilesAndADrawingBelongsToThePair)
{
    const std::string hq = dir.file("hq");
    WritePrivateProfileString("System", "DataDir", hq + "\\", "bvterm.ini");
    MakeDirs(hq + "/");
    ASSERT_TRUE(StartInSession());
    ASSERT_GT(Securities().nQhCount, 3);
    std::map<int, std::vector<sim::SimBar>> days;
    for (int i : {0, 1, 2, 3}) {
        days[i] = station->KLineSeries(true, i, 0x90, 0);
        ASSERT_GT(days[i].size(), 200u);
        BYTE key9[9];
        std::memcpy(key9, Securities().pQhCode[i].abKey, 7);
        key9[7] = key9[8] = 0xFF;
        SHORT dec = 2;
        BYTE flags = 0;
        GetCodeExchangeInfo(key9, &dec, &flags);
        const std::string path = GetHisPath(ProgramPaths().strDataDir.c_str(), ProgramPaths().strQhDataDir.c_str(),
                                            Securities().pQhCode[i].abKey, PERIOD_DAY, 0, flags);
        ASSERT_FALSE(path.empty());
        MakeDirs(path.substr(0, path.find_last_of("\\/") + 1));
        const int n = static_cast<int>(days[i].size()) - (i < 2 ? 3 : 0);
        ASSERT_TRUE(WriteFileAtomic(path, "")); // the day file is written where one exists
        ASSERT_TRUE(WriteLocalHis(path, Securities().pQhCode[i].abKey[0], 0,
                                  reinterpret_cast<const Bar*>(days[i].data()), 0, n));
    }
    // the pair's formulas in the store: the default regions find theirs, and one reads D and E
    CFormulaStore* store = FrameServices()->Formulas();
    ASSERT_NE(store, nullptr);
    for (auto [name, source] : {std::pair{"RATIO", "R:A.CLOSE/B.CLOSE;"}, std::pair{"SPREAD", "S:A.CLOSE-B.CLOSE;"},
                                std::pair{"LEGDE", "D:D.CLOSE;E:E.CLOSE;"}}) {
        FORMULAEDIT e;
        e.strName = name;
        e.byKind = 5;
        e.strSource = source;
        InitFormulaHeader(e.header);
        ASSERT_EQ(store->SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0) << name;
    }

    CQhTechCompView* v = OpenArb(0, 1, "arb_dialog_four_legs", false, {2, 3});
    ASSERT_NE(v, nullptr);
    CQhTechCompTu& c = *v->m_pChart;
    // each leg asked for the days its file lacks only, and C holds the files' older days as well
    const std::string first = station->LastPacket(0xC99B);
    ASSERT_GE(first.size(), 12u);
    SHORT asked = 0;
    std::memcpy(&asked, first.data() + 10, 2);
    EXPECT_GT(-asked, 0);
    EXPECT_LT(-asked, 100);
    EXPECT_EQ(c.BarCount(), static_cast<int>(days[0].size()));
    ExpectCombined(*v, 0, 1, 0x90, "with the legs' day files");
    EXPECT_NE(c.m_strLastMessage, "TorCQhTechCompTu Error, Pos102!");
    std::vector<std::string> names;
    for (const auto& p : c.m_aPanels)
        names.push_back(p->CurrentIndicator() ? p->CurrentIndicator()->m_szName : "");
    EXPECT_EQ(names, (std::vector<std::string>{"C.MA", "RATIO", "SPREAD"}));

    // D and E by day: the newest C bar's day of each
    CDrawChart& price = *c.m_aPanels[0];
    ASSERT_EQ(price.SetIndicator(price.CreateIndicator("LEGDE"), 1), 1);
    auto* f = dynamic_cast<const CTechObjFormer*>(price.m_aIndicators.back().get());
    ASSERT_NE(f, nullptr);
    const int last = c.BarCount() - 1;
    for (int k = 0; k < 2; ++k) {
        const auto& d = days[k + 2];
        const auto at = std::find_if(d.begin(), d.end(), [&](const sim::SimBar& b) {
            return b.nTime + DayOffset(k + 2) == c.Bars()[last].nTime;
        });
        ASSERT_NE(at, d.end());
        EXPECT_NEAR(f->LineValue(k, last),
                    at->nClose / static_cast<double>(c.m_aAuxDivisor[static_cast<std::size_t>(k)]), 0.01)
            << k;
    }

    // a segment on the price region with the drawing bar's tool
    frame->SendMessage(WM_COMMAND, ID_DRAW_SEGMENT, 0);
    const CPoint from(price.GetBarX(price.m_nFirst + 10), price.m_rcInner.top + price.m_rcInner.Height() / 4);
    const CPoint to(price.GetBarX(price.m_nFirst + 40), price.m_rcInner.top + price.m_rcInner.Height() * 3 / 4);
    MDrag(v, from, to);
    ASSERT_EQ(price.Drawings().Records().size(), 1u);
    Render(v, "arb_page_four_legs_drawing");
    MPress(v, from, Qt::RightButton);
    MRelease(v, from, Qt::RightButton);

    // the same leg A with another leg B: not its drawing; the pair again: there it is
    // (each painted first: a region takes its drawings when it paints)
    CQhTechCompView* w = OpenArb(0, 2);
    ASSERT_NE(w, nullptr);
    Render(w, "arb_page_other_pair");
    EXPECT_TRUE(w->m_pChart->m_aPanels[0]->Drawings().Records().empty());
    CQhTechCompView* again = OpenArb(0, 1);
    ASSERT_NE(again, nullptr);
    Render(again, "arb_page_pair_again");
    EXPECT_EQ(again->m_pChart->m_aPanels[0]->Drawings().Records().size(), 1u);
}

// With the cross-hair shown, the cursor bar's open, high, low and close of C, A and B stand in a table over
// the price region, and move with the cursor.
TEST_F(ArbPage, TheCursorTableShowsCAndBothLegsOfItsBar)
{
    ASSERT_TRUE(StartInSession());
    CQhTechCompView* v = OpenArb(0, 1);
    ASSERT_NE(v, nullptr);
    const CQhTechCompTu& c = *v->m_pChart;
    Render(v, "arb_page_no_cursor");
    EXPECT_EQ(v->m_pCursorTable->m_wSource, 0);
    Press(v, Qt::Key_Insert);
    ASSERT_TRUE(c.m_bCursorShown);
    for (int step = 0; step < 2; ++step) {
        Render(v, step == 0 ? "arb_page_cursor_table" : "arb_page_cursor_table_left");
        const CDrawQuoteTable& t = *v->m_pCursorTable;
        ASSERT_EQ(t.m_wSource, 1);
        const auto at = static_cast<std::size_t>(c.m_nCursor);
        // the close row: C, A and B, each in its own scale
        const Bar* bars[3] = {&c.m_combo.m_aC[at], &c.m_combo.m_aA[at], &c.m_combo.m_aB[at]};
        for (int s = 0; s < 3; ++s) {
            const double div = t.m_anDivisor[static_cast<std::size_t>(s)];
            EXPECT_NEAR(std::stod(t.QuoteCellText(3 + 4 * 3 + s)), bars[s]->nClose / div, 0.5 / div + 1e-9) << s;
            EXPECT_NEAR(std::stod(t.QuoteCellText(3 + s)), bars[s]->nOpen / div, 0.5 / div + 1e-9) << s;
        }
        EXPECT_TRUE(c.m_aPanels[0]->m_rcInner.PtInRect(CPoint(t.m_position.right - 1, t.m_position.bottom - 1)));
        Press(v, Qt::Key_Left);
    }
}

TEST_F(ArbPage, ARelativeLegKeepsToDaysWeeksAndMonths)
{
    ASSERT_TRUE(StartInSession());
    int rel = -1;
    for (int i = 0; i < Securities().nQhCount && rel < 0; ++i)
        if (Securities().pQhInfo[i].bFlags & 0x02)
            rel = i;
    ASSERT_GE(rel, 0);
    for (int k = 0; k < 2; ++k) {
        std::memset(DialogChoices().ArbContracts()[k], 0, 10);
        std::memcpy(DialogChoices().ArbContracts()[k], Securities().pQhCode[k == 0 ? rel : (rel == 0 ? 1 : 0)].abKey,
                    7);
    }
    frame->SendMessage(WM_COMMAND, ID_MULTI_CONTRACT, 0);
    CMultiContractDlg* dlg = frame->Pages().MultiContractDialog();
    ASSERT_NE(dlg, nullptr);
    auto* combo = dynamic_cast<CComboBox*>(dlg->GetDlgItem(IDC_MC_RELATIVE_FIRST));
    ASSERT_TRUE(combo && combo->IsWindowEnabled());
    combo->SetCurSel(1); // C1
    dlg->CheckRadioButton(IDC_MC_PERIOD_DAY, IDC_MC_PERIOD_1MIN, IDC_MC_PERIOD_5MIN);
    ClearPrompts();
    dlg->SendMessage(WM_COMMAND, IDOK, 0);
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(std::string(GetPromptLog()[0].text), "相对合约连续图 周期只能选日、月、周!");
    ASSERT_EQ(frame->Pages().MultiContractDialog(), dlg); // it stays for another choice
    dlg->CheckRadioButton(IDC_MC_PERIOD_DAY, IDC_MC_PERIOD_1MIN, IDC_MC_PERIOD_DAY);
    dlg->SendMessage(WM_COMMAND, IDOK, 0);
    CQhTechCompView* v = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        v = dynamic_cast<CQhTechCompView*>(frame->GetActiveView());
        return v && v->m_pChart && v->m_pChart->BarCount() > 50;
    }));
    EXPECT_EQ(v->m_def.aLegs[0].bSelector, 1);
    EXPECT_NE(v->m_pChart->m_strTitleCode.find("C1与"), std::string::npos) << v->m_pChart->m_strTitleCode;
    // minutes are refused on the page as well; weeks are taken
    ClearPrompts();
    frame->SendMessage(WM_COMMAND, ID_PERIOD_FIRST + 7, 0);
    ASSERT_EQ(GetPromptLog().size(), 1u);
    EXPECT_EQ(v->m_def.bPeriod, PERIOD_DAY);
    frame->SendMessage(WM_COMMAND, ID_PERIOD_FIRST + PERIOD_WEEK, 0);
    EXPECT_EQ(v->m_def.bPeriod, PERIOD_WEEK);
    ASSERT_TRUE(WaitFor([&] { return v->m_pChart->BarCount() > 20 && v->m_pChart->m_combo.m_legs[1].wReqSeq == 0; }));
}

TEST_F(ArbPage, TwoSharesPairByTheirTradingDays)
{
    ASSERT_TRUE(StartInSession());
    const int a = PlainStock();
    ASSERT_GE(a, 0);
    CQhTechCompView* v = OpenArb(a, a + 1, nullptr, true);
    ASSERT_NE(v, nullptr);
    // stock legs ask 0x4908 with the day code and get their dates as packed days
    EXPECT_FALSE(station->LastPacket(0x499B).empty());
    std::map<int, sim::SimBar> ba, bb;
    for (const sim::SimBar& b : station->KLineSeries(false, a, 0x90, 0))
        ba[TimeToDate(b.nTime)] = b;
    for (const sim::SimBar& b : station->KLineSeries(false, a + 1, 0x90, 0))
        bb[TimeToDate(b.nTime)] = b;
    const int n = v->m_pChart->BarCount();
    ASSERT_GT(n, 50);
    for (int i = 0; i < n; ++i) {
        const Bar& c = v->m_pChart->Bars()[i];
        const int day = TimeToDate(c.nTime);
        ASSERT_TRUE(ba.count(day) && bb.count(day)) << day;
        EXPECT_EQ(c.nClose, ba[day].nClose - bb[day].nClose) << day;
        EXPECT_EQ(c.nLow, ba[day].nLow - bb[day].nHigh) << day;
    }
}

TEST_F(ArbPage, APushMovesTheNewestBarOfBothLegs)
{
    ASSERT_TRUE(StartInSession());
    CQhTechCompView* v = OpenArb(0, 1);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(ContractsSubscribed({0, 1}));
    const CArbCombo& c = v->m_pChart->m_combo;
    const std::size_t n = c.m_aC.size();
    for (int step = 1; step <= 2; ++step) {
        station->Market().SetNow(t0 + 10 * step);
        station->PushOnce();
        const LONG lastA = station->Market().Contracts()[0].q.nLast, lastB = station->Market().Contracts()[1].q.nLast;
        ASSERT_TRUE(WaitFor([&] { return c.m_aA.back().nClose == lastA && c.m_aB.back().nClose == lastB; })) << step;
        // today's bar of each leg moved: the newest C bar is their spread, no bar was added
        EXPECT_EQ(c.m_aC.size(), n) << step;
        EXPECT_EQ(v->m_pChart->Bars()[n - 1].nClose, lastA - lastB) << step;
        EXPECT_EQ(v->m_pChart->BarCount(), static_cast<int>(n)) << step;
    }
    Render(v, "arb_page_after_push");
}

TEST_F(ArbPage, AnswersForNoPendingLegRequestChangeNothing)
{
    ASSERT_TRUE(StartInSession());
    CQhTechCompView* v = OpenArb(0, 1);
    ASSERT_NE(v, nullptr);
    CArbCombo& c = v->m_pChart->m_combo;
    const std::string head = station->LastPacket(0xC99B).substr(0, 8); // page id and view as stamped
    ASSERT_EQ(head.size(), 8u);
    const WORD answered = static_cast<WORD>(static_cast<BYTE>(station->LastPacket(0xC99B)[8]) |
                                            static_cast<BYTE>(station->LastPacket(0xC99B)[9]) << 8);
    // more bars wanted while the station answers nothing: both legs' requests stay pending
    station->SetStall(true);
    for (int i = 0; i < 12 && c.m_legs[0].wReqSeq == 0; ++i)
        Key(v, VK_DOWN);
    ASSERT_TRUE(c.m_legs[0].wReqSeq != 0 && c.m_legs[1].wReqSeq != 0);
    ASSERT_TRUE(WaitFor([&] { return station->Received().size() > 0; }));
    QCoreApplication::processEvents();
    const WORD pa = c.m_legs[0].wReqSeq, pb = c.m_legs[1].wReqSeq;
    const std::vector<Bar> before = c.m_aC;
    const int heldA = c.m_legs[0].series.Count(), heldB = c.m_legs[1].series.Count();

    auto answer = [&](WORD type, WORD serial, int count, int records, bool tail, DWORD view = 0) {
        std::string a = head + std::string(4, '\0');
        std::memcpy(&a[0], &type, 2);
        if (view)
            std::memcpy(&a[4], &view, 4);
        std::memcpy(&a[8], &serial, 2);
        const SHORT k = static_cast<SHORT>(count);
        std::memcpy(&a[10], &k, 2);
        for (int i = 0; i < records; ++i) {
            const Bar b{static_cast<std::int32_t>(t0 - (400 + i) * 86400), 100, 120, 90, 110, 5, 0};
            a.append(reinterpret_cast<const char*>(&b), sizeof b);
        }
        if (tail)
            a.append(4, '\0');
        return a;
    };
    DWORD view = 0;
    std::memcpy(&view, head.data() + 4, 4);
    struct Case {
        const char* what;
        std::string packet;
    };
    const Case cases[] = {
        {"the serial answered already", answer(0xC998, answered, 3, 3, false)},
        {"a serial never asked", answer(0xC998, static_cast<WORD>(pa + 100), 3, 3, false)},
        {"another view", answer(0xC998, pa, 3, 3, false, view + 1)},
        {"a tick answer", answer(0xC9D0, pa, 3, 3, false)},
        {"not a K-line", answer(0xCA08, pa, 3, 3, false)},
        {"a plain K-line of another page", answer(0x8998, static_cast<WORD>(pa + 2), 3, 3, false)},
        // leg B's pending serial with lengths that do not hold together
        {"count past the end", answer(0xC998, pb, 5, 3, false)},
    };
    for (const Case& k : cases) {
        station->SendPacket(k.packet);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(c.m_legs[0].series.Count(), heldA) << k.what;
        EXPECT_EQ(c.m_legs[1].series.Count(), heldB) << k.what;
        EXPECT_EQ(c.m_legs[0].wReqSeq, pa) << k.what;
        EXPECT_EQ(c.m_legs[1].wReqSeq, pb) << k.what;
        ASSERT_EQ(c.m_aC.size(), before.size()) << k.what;
        EXPECT_EQ(std::memcmp(c.m_aC.data(), before.data(), before.size() * sizeof(Bar)), 0) << k.what;
    }
    // leg A's pending serial with a whole block is taken: three older bars in front of the leg, C waits
    // for leg B
    station->SendPacket(answer(0xC998, pa, 3, 3, false));
    ASSERT_TRUE(WaitFor([&] { return c.m_legs[0].series.Count() == heldA + 3; }));
    EXPECT_EQ(c.m_legs[0].wReqSeq, 0);
    EXPECT_EQ(c.m_aC.size(), before.size());
    station->SetStall(false);
}

TEST_F(ArbPage, AScreenFileBringsThePageBackWithItsLegs)
{
    ASSERT_TRUE(StartInSession());
    CQhTechCompView* v = OpenArb(0, 2);
    ASSERT_NE(v, nullptr);
    Key(v, VK_F1 + 4); // ratio
    // window handles are never handed out twice in a run, where a new view may take a deleted one's address
    const HWND hReplaced = v->GetSafeHwnd();
    v = nullptr;
    const std::string path = dir.file("arb.scr");
    ASSERT_TRUE(frame->Screens().SaveScreenFile(path));
    // the current setting was used up by the page: the screen alone knows the pair
    EXPECT_EQ(DialogChoices().abCompSetting[0], 0);
    std::string why;
    ASSERT_TRUE(frame->Screens().LoadScreenFile(path, &why)) << why;
    CQhTechCompView* w = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        w = dynamic_cast<CQhTechCompView*>(frame->GetActiveView());
        return w && w->GetSafeHwnd() != hReplaced && w->m_pChart && w->m_pChart->BarCount() > 50 &&
               w->m_pChart->m_combo.m_legs[1].wReqSeq == 0;
    }));
    EXPECT_EQ(std::memcmp(w->m_def.aLegs[0].abKey, Securities().pQhCode[0].abKey, 7), 0);
    EXPECT_EQ(std::memcmp(w->m_def.aLegs[1].abKey, Securities().pQhCode[2].abKey, 7), 0);
    EXPECT_TRUE(w->m_pChart->m_combo.m_k.bRatio);
    ExpectCombined(*w, 0, 2, 0x90, "restored");
    Render(w, "arb_page_restored");
    // the page the screen replaced kept its pair among the saved settings: the dialog lists it
    frame->SendMessage(WM_COMMAND, ID_MULTI_CONTRACT, 0);
    CMultiContractDlg* dlg = frame->Pages().MultiContractDialog();
    ASSERT_NE(dlg, nullptr);
    auto* list = dynamic_cast<CListCtrl*>(dlg->GetDlgItem(IDC_MC_SAVED));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(std::string(list->GetItemText(0, 1)), std::string(FieldToUtf8(Securities().pQhCode[0].szName, 8)));
    EXPECT_EQ(std::string(list->GetItemText(0, 3)), std::string(FieldToUtf8(Securities().pQhCode[2].szName, 8)));
    Render(dlg, "arb_dialog_saved");
    dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

} // namespace
