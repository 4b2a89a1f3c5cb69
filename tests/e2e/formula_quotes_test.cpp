// User formulas reading the live quotes and the share capital in the running frame against the
// simulated station: the report list's compound-field columns (the row's contracts, the parameters
// stored with a field, another column of the row) and a formula added to the daily chart show the
// figures the list shows.
#include "app/App.h"
#include "app/MainFrame.h"
#include "app/PageKinds.h"
#include "charts/IntervalStatDlg.h"
#include "charts/TechAnalisysPageView.h"
#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "market/MarketData.h"
#include "program/ProgramLookups.h"
#include "pages/core/FieldValues.h"
#include "platform/core/Codec.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"
#include "quotes/ReportPageView.h"
#include "quotes/core/CompoundFields.h"
#include "platform/core/FileIO.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "StationFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

CView* CreateReportPage(const PvInfo& rec);

namespace {

using bvtest::WaitFor;

class FormulaQuotes : public StationFrame {
protected:
    // a station that sends the shares' capital
    static sim::StationConfig WithCapital()
    {
        sim::StationConfig c = DefaultConfig();
        c.market.bCapital = true;
        return c;
    }
    FormulaQuotes() : StationFrame(WithCapital()) {}
    // the first two Shanghai shares: A with B as its association's next contract, and four fields
    void SetUp() override
    {
        g_pfnCreateTechPage = &CreateTechAnalysisPage;
        RegisterPageView(PAGE_REPORT, &CreateReportPage);
        CompoundFieldAssoc a{};
        std::memcpy(a.aKeys[0].abKey, Share(0).abRec, 7);
        std::memcpy(a.aKeys[1].abKey, Share(1).abRec, 7);
        std::memcpy(a.aKeys[2].abKey, Share(2).abRec, 7);
        const struct {
            const char* formula;
            const char* field;
            BYTE decimals;
            float param;
        } fields[] = {{"RNEW", "最新价", 2, 0},
                      {"CAPT", "流通", 0, 0},
                      {"SPRD", "价差", 2, 5},
                      {"TWICE", "两倍", 2, 0},
                      {"FIFTH", "第五", 2, 0}}; // each test saves its own formula under this name
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            CompoundField& f = a.aFields[i];
            std::strcpy(f.szFormula, fields[i].formula);
            Utf8ToField(fields[i].field, f.szField, sizeof f.szField);
            f.bDecimals = fields[i].decimals;
            f.wFieldId = static_cast<WORD>(20 + i);
            if (fields[i].param != 0) {
                f.bParams = 1;
                std::memcpy(f.abParams, &fields[i].param, sizeof(float));
            }
        }
        dir.write("FmFld.dat", std::string(reinterpret_cast<const char*>(&a), sizeof a));
        StationFrame::SetUp();
    }
    void TearDown() override
    {
        StationFrame::TearDown();
        g_pfnCreateTechPage = nullptr;
    }
    const sim::SimStock& Share(int k)
    {
        int seen = 0;
        for (const sim::SimStock& s : station.Market().Stocks())
            if (s.abRec[0] == 0x11 && seen++ == k)
                return s;
        return station.Market().Stocks().front();
    }
    void Save(const char* name, const char* source, BYTE kind = 0)
    {
        FORMULAEDIT e;
        e.strName = name;
        e.strSource = source;
        e.byKind = kind;
        InitFormulaHeader(e.header);
        std::strcpy(e.header.aParams[0].szName, "N");
        e.header.aParams[0].fMax = 100;
        e.header.aParams[0].fDefault = e.header.aParams[0].fCurrent = 1;
        ASSERT_EQ(frame->Formulas()->SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr), 0) << name;
    }
    // a column of the list by its key index; -1 when it is not shown
    static int ColumnOf(CReportPageView* p, int keyIndex)
    {
        const auto& cols = p->m_pTable->Columns();
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].nKeyIndex == keyIndex)
                return static_cast<int>(i);
        return -1;
    }
    // a cell as the user reads it: without its mark and blanks
    static std::string Shown(CReportPageView* p, int col, int row)
    {
        char mark = 0;
        std::string t = ShownFieldText(p->m_pTable->GetCellString(col, row), &mark);
        t.erase(0, t.find_first_not_of(' '));
        return t;
    }
};

} // namespace

TEST_F(FormulaQuotes, ListColumnsAndTheDailyChartShowTheListsLastPriceAndTheCapital)
{
    Save("RNEW", "X:REAL_NEW;");
    Save("CAPT", "CP:CAPITAL;");
    Save("SPRD", "DIFF:B.CLOSE-A.CLOSE+N;", 7);
    Save("TWICE", "TW:COMPOSITE(\"RNEW\")*2;");
    Save("RNCP", "RN:REAL_NEW;\nCP:CAPITAL/10000;\nRV:REAL_VOL-VOL;");
    // the column shows the first statement, a variable here, not the first line
    Save("FIFTH", "E:=FINANCE(34)*1000+FINANCE(35);\nX:E+FINANCE(1);");
    CReportPageView* p = OpenCompoundList("上证A股");
    ASSERT_NE(p, nullptr);
    const int last = ColumnOf(p, 1); // 最新
    const int rn = ColumnOf(p, KEY_FORMULA | 20), cap = ColumnOf(p, KEY_FORMULA | 21);
    const int spread = ColumnOf(p, KEY_FORMULA | 22), twice = ColumnOf(p, KEY_FORMULA | 23);
    const int fins = ColumnOf(p, KEY_FORMULA | 24);
    ASSERT_GE(last, 0);
    ASSERT_TRUE(rn >= 0 && cap >= 0 && spread >= 0 && twice >= 0 && fins >= 0);
    ASSERT_EQ(std::memcmp(p->m_aRows[0].abKey, Share(0).abRec, 7), 0);
    ASSERT_EQ(std::memcmp(p->m_aRows[1].abKey, Share(1).abRec, 7), 0);
    // the capital in shares is above 1e8: written as the list writes amounts, in 1e8 with three decimals
    char capital[32], finance[32];
    std::snprintf(capital, sizeof capital, "%.3fY", sim::CSimMarket::Capital(Share(0)) * 10000 / 1e8);
    std::snprintf(finance, sizeof finance, "%.2f",
                  sim::CSimMarket::EarningsPerShare(Share(0)) * 1000.0 + sim::CSimMarket::NetAssetsPerShare(Share(0)));
    auto money = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
    };
    // each row's figures: REAL_NEW is the list's 最新, CAPITAL the station's capital in shares, the
    // spread reads contract B with the parameter stored for the field, the last one the first column
    auto matches = [&] {
        const double a = std::atof(Shown(p, last, 0).c_str()), b = std::atof(Shown(p, last, 1).c_str());
        return a > 0 && Shown(p, rn, 0) == Shown(p, last, 0) && Shown(p, cap, 0) == capital &&
               Shown(p, spread, 0) == money(b - a + 5) && Shown(p, twice, 0) == money(2 * a) &&
               Shown(p, fins, 0) == finance;
    };
    auto cells = [&] {
        return Shown(p, last, 0) + " " + Shown(p, last, 1) + " | " + Shown(p, rn, 0) + " " + Shown(p, cap, 0) + " " +
               Shown(p, spread, 0) + " " + Shown(p, twice, 0) + " " + Shown(p, fins, 0) + " want capital " + capital +
               " finance " + finance;
    };
    ASSERT_TRUE(WaitFor(matches)) << cells();
    // the quotes move: the columns follow
    const std::string before = Shown(p, last, 0);
    for (int i = 0; i < 20 && Shown(p, last, 0) == before; ++i) {
        station.PushOnce();
        WaitFor([&] { return Shown(p, last, 0) != before; }, 500);
    }
    ASSERT_TRUE(WaitFor(matches)) << cells();

    // the daily chart of A with a formula of both added to its active region
    const std::string lastPrice = Shown(p, last, 0);
    ASSERT_TRUE(frame->OpenTechPage(Share(0).abRec, -1));
    CTechAnalisysPageView* v = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return v && v->m_pChart && v->m_pChart->BarCount() > 10;
    }));
    CKLineChartObj& c = *v->m_pChart;
    ASSERT_EQ(std::memcmp(c.m_key.data(), Share(0).abRec, 7), 0);
    ASSERT_EQ(c.m_strPeriod, "日线");
    v->SendMessage(WM_COMMAND, ID_FORMULA_FIRST + frame->Formulas()->FindFormulaByName("RNCP"), 0);
    const CTechObjFormer* f = nullptr;
    for (auto& panel : c.m_aPanels)
        for (auto& ind : panel->m_aIndicators)
            if (auto* x = dynamic_cast<const CTechObjFormer*>(ind.get()); x && std::string(x->m_szName) == "RNCP")
                f = x;
    ASSERT_NE(f, nullptr);
    const int bar = c.BarCount() - 1;
    EXPECT_EQ(money(f->LineValue(0, bar)), lastPrice);
    EXPECT_FLOAT_EQ(f->LineValue(1, bar), static_cast<float>(sim::CSimMarket::Capital(Share(0))));
    // the record's day volume in the bars' unit: REAL_VOL is the day bar's VOL
    EXPECT_FLOAT_EQ(f->LineValue(2, bar), 0.0f);
    v->Invalidate();
    PumpWaitingMessages();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("formula_real_new_capital_daily")));
}

// A row's spread columns read contracts B and C besides its own: a push of any one of the three moves
// them, though the row's own record did not change.
TEST_F(FormulaQuotes, SpreadColumnsFollowEachContractTheyRead)
{
    Save("SPRD", "DIFF:B.CLOSE-A.CLOSE+N;", 7);
    Save("FIFTH", "DIFF:C.CLOSE-A.CLOSE;", 7);
    CReportPageView* p = OpenCompoundList("上证A股");
    ASSERT_NE(p, nullptr);
    const int last = ColumnOf(p, 1); // 最新
    const int ab = ColumnOf(p, KEY_FORMULA | 22), ac = ColumnOf(p, KEY_FORMULA | 24);
    ASSERT_TRUE(last >= 0 && ab >= 0 && ac >= 0);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(std::memcmp(p->m_aRows[static_cast<std::size_t>(k)].abKey, Share(k).abRec, 7), 0) << k;
    auto money = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
    };
    // row A's spreads against the list's own last prices of A, B and C
    auto matches = [&] {
        const double a = std::atof(Shown(p, last, 0).c_str()), b = std::atof(Shown(p, last, 1).c_str()),
                     c = std::atof(Shown(p, last, 2).c_str());
        return a > 0 && b > 0 && c > 0 && Shown(p, ab, 0) == money(b - a + 5) && Shown(p, ac, 0) == money(c - a);
    };
    auto cells = [&] {
        return Shown(p, last, 0) + " " + Shown(p, last, 1) + " " + Shown(p, last, 2) + " | " + Shown(p, ab, 0) + " " +
               Shown(p, ac, 0);
    };
    ASSERT_TRUE(WaitFor(matches)) << cells();
    sim::CSimMarket& m = station.Market();
    for (int only = 0; only < 3; ++only) {
        // one contract deals until its price moves; the push names it alone
        const int index = static_cast<int>(&Share(only) - m.Stocks().data());
        const std::string before = Shown(p, last, only);
        for (int i = 0; i < 40 && Shown(p, last, only) == before; ++i) {
            m.Step({index}, {});
            station.SendPacket(m.BuildPush({index}, {false}, {}, {}, static_cast<DWORD>(m.Now())));
            WaitFor([&] { return Shown(p, last, only) != before; }, 500);
        }
        ASSERT_NE(Shown(p, last, only), before) << "push only "
                                                << "ABC"[only];
        EXPECT_TRUE(WaitFor(matches, 15000)) << "push only "
                                             << "ABC"[only] << ": " << cells();
    }
}

// Formulas compiled before user variables carried their names, as their files hold them, shown in the
// list's columns after a start: each column shows the formula's first written statement, as the same
// formula compiled now does (the compiler's own statements for compound arguments skipped in both).
TEST_F(FormulaQuotes, FormulasStoredInTheOlderFormShowTheirFirstWrittenStatement)
{
    const struct {
        const char* name;
        const char* source;
        bool older; // its user variables stored nameless
        int column;
    } cases[] = {
        {"RNEW", "A:=CLOSE*2;X:A+1;", true, 20},        // the user's variable first
        {"TWICE", "X:MAX(CLOSE*2,1);", true, 23},       // the compiler's argument statement first
        {"SPRD", "A:=CLOSE*2;X:MAX(A+1,0);", true, 22}, // the user's variable, then an argument statement
        {"FIFTH", "A:=CLOSE*2;X:A+1;", false, 24},      // compiled now
    };
    for (const auto& c : cases)
        Save(c.name, c.source);
    // the program ends and its formula file is made as the older compiler wrote it
    bvtest::CloseFrame(hFrame);
    ASSERT_FALSE(IsWindow(hFrame));
    std::string idx, con;
    ASSERT_TRUE(ReadFileBytes(dir.file("former/former.idx"), idx));
    ASSERT_TRUE(ReadFileBytes(dir.file("former/former.con"), con));
    int older = 0;
    for (std::size_t at = 0; at + sizeof(FORMERINDEX) <= idx.size(); at += sizeof(FORMERINDEX)) {
        FORMERINDEX e;
        std::memcpy(&e, idx.data() + at, sizeof e);
        const auto it = std::find_if(std::begin(cases), std::end(cases),
                                     [&](const auto& c) { return c.older && std::string(e.szName) == c.name; });
        if (it == std::end(cases))
            continue;
        ++older;
        char* blob = con.data() + e.dwOffset;
        auto u16 = [&](std::size_t off) {
            WORD w;
            std::memcpy(&w, blob + off, 2);
            return static_cast<std::size_t>(w);
        };
        // header counts: argument nodes at 303, pool bytes at 309, attribute items at 315, statements at 321
        const std::size_t stmts = 329 + 10 * u16(303) + u16(309) + 6 * u16(315);
        for (std::size_t k = 0; k < u16(321); ++k) {
            char* st = blob + stmts + 11 * k;
            if (static_cast<BYTE>(st[4]) == FS_VARIABLE)
                st[5] = st[6] = static_cast<char>(0xFF);
        }
    }
    ASSERT_EQ(older, 3);
    ASSERT_TRUE(WriteFileAtomic(dir.file("former/former.con"), con));
    frame = MakeFrame(true);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Page() && Page()->m_pTable && Page()->m_pTable->RowCount() > 0; }, 8000));

    CReportPageView* p = OpenCompoundList("上证A股");
    ASSERT_NE(p, nullptr);
    const int last = ColumnOf(p, 1); // 最新
    ASSERT_GE(last, 0);
    auto money = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return std::string(buf);
    };
    // every column: twice the last price, the value of A:=CLOSE*2
    auto shown = [&] {
        std::string t = Shown(p, last, 0) + " |";
        for (const auto& c : cases)
            t += " " + std::string(c.name) + " " + Shown(p, ColumnOf(p, KEY_FORMULA | c.column), 0);
        return t;
    };
    ASSERT_TRUE(WaitFor([&] {
        const double a = std::atof(Shown(p, last, 0).c_str());
        return a > 0 && std::all_of(std::begin(cases), std::end(cases), [&](const auto& c) {
                   return Shown(p, ColumnOf(p, KEY_FORMULA | c.column), 0) == money(2 * a);
               });
    })) << shown();
    p->Invalidate();
    PumpWaitingMessages();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("formula_older_form_columns")));
}

// One day's money of a share, worked out from the station's deals: the formula's AMOUNT and
// REAL_AMOUNT, a quote column, the interval statistics, the list's 金额 and 均价 all give the day's
// yuan (to the half of the records' ten thousands), and the big-order columns sum the deals above
// 100 hands and the level's amount (50 ten thousands), each pushed on its own.
TEST_F(FormulaQuotes, EveryAmountIsTheDaysYuanAndTheBigOrdersAreTheDealsAboveTheLevel)
{
    Save("RNEW", "X:REAL_AMOUNT;");
    Save("AMTS", "AM:AMOUNT;\nAV:AMOUNT/VOL/100;\nRA:REAL_AMOUNT;\nRP:REAL_AVERPRICE;");
    MarketData().Push().nBigDealLevel = 0;
    CReportPageView* p = OpenCompoundList("上证A股");
    ASSERT_NE(p, nullptr);
    const int amountCol = ColumnOf(p, 14), averageCol = ColumnOf(p, 16);
    ASSERT_TRUE(amountCol >= 0 && averageCol >= 0);
    ASSERT_EQ(std::memcmp(p->m_aRows[0].abKey, Share(0).abRec, 7), 0);

    sim::CSimMarket& m = station.Market();
    const int index = static_cast<int>(&Share(0) - m.Stocks().data());
    const int id = sim::CSimMarket::StockId(index);
    const double unit = sim::CSimMarket::StockUnit(Share(0));
    BYTE k9[9];
    std::memcpy(k9, Share(0).abRec, 7);
    k9[7] = k9[8] = 0xFF;
    ASSERT_NE(FindStockRecord(k9, false), nullptr);
    const STOCKHQ& hq = Securities().pStockHq[KeyCachedIndex(k9)];
    const sim::SimQuote& q = m.Stocks()[static_cast<std::size_t>(index)].q;
    auto pushed = [&] {
        return hq.Slot(9) == static_cast<DWORD>(q.nVolume) && hq.Slot(8) == static_cast<DWORD>(q.nLast);
    };
    station.SendPacket(m.BuildPush({index}, {true}, {}, {}, static_cast<DWORD>(m.Now())));
    ASSERT_TRUE(WaitFor(pushed));

    // deals pushed one by one: a deal beyond the book's ask (bid) is a buy (sell), and a big order when
    // it is above 100 hands and its yuan above 500 000
    double bidBig = 0, askBig = 0;
    int bidCount = 0, askCount = 0, smallButOver100Shares = 0;
    for (int round = 0; round < 3000 && (round < 60 || bidCount + askCount < 1); ++round) {
        const LONG before = q.nLast;
        m.Step({index}, {});
        const sim::SimDeal d = m.Tape().Deals(id, m.Now()).back();
        station.SendPacket(m.BuildPush({index}, {false}, {}, {}, static_cast<DWORD>(m.Now())));
        ASSERT_TRUE(WaitFor(pushed)) << round;
        const double wan = static_cast<double>(d.nValue) / unit / 10000;
        const bool big = d.nVolume / 100 > 100 && wan > 50;
        smallButOver100Shares += d.nVolume > 100 && !big && d.nPrice != before;
        if (big && d.nPrice > before) {
            askBig += wan;
            ++askCount;
        } else if (big && d.nPrice < before) {
            bidBig += wan;
            ++bidCount;
        }
    }
    ASSERT_GT(bidCount + askCount, 0);
    ASSERT_GT(smallButOver100Shares, 0);

    // the day from its deals
    double yuan = 0, shares = 0;
    for (const sim::SimDeal& d : m.Tape().Deals(id, m.Now())) {
        yuan += static_cast<double>(d.nValue) / unit;
        shares += d.nVolume;
    }
    ASSERT_GT(shares, 0);
    const double average = yuan / shares;
    // a cell as a number: "Y" counts 1e8
    auto number = [](const std::string& t) {
        return std::atof(t.c_str()) * (t.find('Y') != std::string::npos ? 1e8 : 1);
    };
    char counts[32];
    std::snprintf(counts, sizeof counts, "%d/%d:%3d", askCount, bidCount, askCount + bidCount);
    EXPECT_TRUE(WaitFor([&] { return std::fabs(number(Shown(p, amountCol, 0)) * 10000 - yuan) <= 5000; }))
        << Shown(p, amountCol, 0) << " want " << yuan;
    struct Row {
        const char* what;
        double shown, want, within;
    };
    std::vector<Row> rows = {
        {"list 金额 (ten thousands)", number(Shown(p, amountCol, 0)) * 10000, yuan, 5000},
        {"list 均价", number(Shown(p, averageCol, 0)), average, 0.011},
    };
    // the big-order columns of the same row
    p->SendMessage(WM_COMMAND, ID_BIG_ORDER_FIELDS, 0);
    PumpWaitingMessages();
    const int bidBigCol = ColumnOf(p, 42), askBigCol = ColumnOf(p, 44), countCol = ColumnOf(p, 47);
    const int quoteCol = ColumnOf(p, KEY_FORMULA | 20);
    ASSERT_TRUE(bidBigCol >= 0 && askBigCol >= 0 && countCol >= 0 && quoteCol >= 0);
    const std::string wantCounts = std::string(counts).substr(std::string(counts).find_first_not_of(' '));
    EXPECT_TRUE(WaitFor([&] { return Shown(p, countCol, 0) == wantCounts; }))
        << Shown(p, countCol, 0) << " want " << wantCounts;
    rows.push_back({"quote column REAL_AMOUNT", number(Shown(p, quoteCol, 0)), yuan, 0.005e8});
    rows.push_back({"主买额 (bid side)", number(Shown(p, bidBigCol, 0)), bidBig, 1});
    rows.push_back({"主卖额 (ask side)", number(Shown(p, askBigCol, 0)), askBig, 1});

    // the daily chart: the formula on the day's bar and the interval statistics over it
    ASSERT_TRUE(frame->OpenTechPage(Share(0).abRec, -1));
    CTechAnalisysPageView* v = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        v = dynamic_cast<CTechAnalisysPageView*>(frame->GetActiveView());
        return v && v->m_pChart && v->m_pChart->BarCount() > 10 &&
               v->m_pChart->Bars()[v->m_pChart->BarCount() - 1].nVolume == static_cast<std::int32_t>(shares / 100);
    }));
    CKLineChartObj& c = *v->m_pChart;
    ASSERT_EQ(c.m_strPeriod, "日线");
    v->SendMessage(WM_COMMAND, ID_FORMULA_FIRST + frame->Formulas()->FindFormulaByName("AMTS"), 0);
    const CTechObjFormer* f = nullptr;
    for (auto& panel : c.m_aPanels)
        for (auto& ind : panel->m_aIndicators)
            if (auto* x = dynamic_cast<const CTechObjFormer*>(ind.get()); x && std::string(x->m_szName) == "AMTS")
                f = x;
    ASSERT_NE(f, nullptr);
    const int bar = c.BarCount() - 1;
    std::map<UINT, std::string> texts;
    PushDialogHandler([&](CDialog& d) {
        texts = static_cast<CIntervalStatDlg&>(d).m_aText;
        d.EndDialog(IDCANCEL);
    });
    OpenIntervalStat(c, bar, bar, v);
    ASSERT_FALSE(texts.empty());
    rows.push_back({"AMOUNT", f->LineValue(0, bar), yuan, 5000});
    rows.push_back({"AMOUNT/VOL/100", f->LineValue(1, bar), average, 0.01});
    rows.push_back({"REAL_AMOUNT", f->LineValue(2, bar), yuan, 5000});
    rows.push_back({"REAL_AVERPRICE", f->LineValue(3, bar), average, 0.011});
    rows.push_back({"区间统计 成交额", std::atof(texts[IDC_IS_AMOUNT].c_str()), yuan, 5000});
    rows.push_back({"区间统计 加权均价", std::atof(texts[IDC_IS_AVERAGE].c_str()), average, 0.011});
    for (const Row& r : rows)
        EXPECT_NEAR(r.shown, r.want, r.within) << r.what;
    v->Invalidate();
    PumpWaitingMessages();
    EXPECT_TRUE(bvtest::renderToPng(frame->GetWidget(), bvtest::screenFile("amounts_daily")));
}
