// What the chart tests share, whether the chart is hosted alone or in the assembled frame: an in-process
// station with its stocks, and the ways they drive a chart page as the user does.
#pragma once
#include "charts/TechAnalisysPageView.h"
#include "platform/core/Profile.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChartDriver {
protected:
    // the test runs at a moment of the market's week: the clock moved there and a station of that
    // moment in place of the fixture's (before the chart opens)
    void RunAt(long long yyyymmddhhmm)
    {
        clock.emplace(yyyymmddhhmm);
        sim::StationConfig c;
        c.nPushMs = 0;
        StartStation(c);
    }
    // a station of its own for the frame to log in to (before it does)
    void StartStation(const sim::StationConfig& c)
    {
        station = std::make_unique<sim::CSimStation>(c);
        station->AddUser("demo", "demo");
        ASSERT_TRUE(station->Start());
        WritePrivateProfileString("行情主站", "Port0", std::to_string(station->Port()), "bvterm.ini");
    }
    // waits until the station pushes the stocks or the contracts given (its table indexes): the page asked
    // for them
    bool StocksSubscribed(std::initializer_list<int> stocks) const { return Subscribed(stocks, false); }
    bool ContractsSubscribed(std::initializer_list<int> contracts) const { return Subscribed(contracts, true); }
    bool Subscribed(std::initializer_list<int> wanted, bool contracts) const
    {
        return bvtest::WaitFor([&] {
            const auto s = contracts ? station->SubscribedContracts() : station->SubscribedStocks();
            for (int i : wanted)
                if (std::find(s.begin(), s.end(), i) == s.end())
                    return false;
            return true;
        });
    }
    // the station's table index of a stock of the first exchange that is not an index
    int PlainStock() const
    {
        const auto& st = station->Market().Stocks();
        for (std::size_t i = 0; i < st.size(); ++i)
            if ((st[i].abRec[0] & 0xF0) == 0x10 && (st[i].abRec[0] & 0x0F) != 0)
                return static_cast<int>(i);
        return -1;
    }
    // the indicator each region of a chart shows, top to bottom ("" for none)
    static std::vector<std::string> PanelNames(const CKLineChartObj& c)
    {
        std::vector<std::string> out;
        for (const auto& p : c.m_aPanels)
            out.push_back(p->CurrentIndicator() ? p->CurrentIndicator()->m_szName : "");
        return out;
    }
    // a key as the desktop delivers it to the page, with or without Ctrl held
    static void Press(CWnd* v, int qtKey, bool ctrl = false)
    {
        QKeyEvent e(QEvent::KeyPress, qtKey, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(v->GetWidget(), &e);
    }
    static void Key(CWnd* v, UINT vk) { v->SendMessage(WM_KEYDOWN, vk, 0); }
    static void Mouse(CWnd* v, UINT msg, int x, int y)
    {
        v->SendMessage(msg, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
    }
    // a click in the middle of a region, or on its title line
    static void Click(CTechAnalisysPageView* v, int panel, UINT msg = WM_LBUTTONDOWN, bool title = false)
    {
        const CDrawChart& p = *v->m_pChart->m_aPanels[static_cast<std::size_t>(panel)];
        const int x = p.m_rcInner.left + p.m_rcInner.Width() / 2;
        const int y = title ? p.m_rcPos.top + 6 : p.m_rcInner.top + p.m_rcInner.Height() / 2;
        Mouse(v, msg, x, y);
    }
    // the titles a region shows at bar, without its name
    static std::vector<std::string> ShownTitles(const CDrawChart& p, int bar)
    {
        std::vector<std::string> out;
        auto items = p.CurrentIndicator()->TitleItems(
            bar, 0, 0, 0, [](const std::string& s) { return static_cast<int>(s.size()) * 7; });
        for (std::size_t i = 1; i < items.size(); ++i)
            out.push_back(items[i].text);
        return out;
    }
    // bars equal to the station's newest ones, compared by day (stock bars arrive as dates)
    static void ExpectStationDays(const CKLineChartObj& c, const std::vector<sim::SimBar>& want)
    {
        const int n = c.BarCount();
        ASSERT_LE(static_cast<std::size_t>(n), want.size());
        const std::size_t off = want.size() - static_cast<std::size_t>(n);
        for (int i = 0; i < n; ++i) {
            const Bar& b = c.Bars()[i];
            const sim::SimBar& w = want[off + static_cast<std::size_t>(i)];
            ASSERT_EQ(TimeToDate(b.nTime), TimeToDate(w.nTime)) << i;
            ASSERT_EQ(b.nOpen, w.nOpen) << i;
            ASSERT_EQ(b.nHigh, w.nHigh) << i;
            ASSERT_EQ(b.nLow, w.nLow) << i;
            ASSERT_EQ(b.nClose, w.nClose) << i;
            ASSERT_EQ(b.nVolume, w.nVolume) << i;
        }
    }
    static void Render(CWnd* w, const std::string& name)
    {
        QCoreApplication::processEvents();
        ASSERT_TRUE(bvtest::renderToPng(w->GetWidget(), bvtest::screenFile(name)));
    }

    std::optional<bvtest::PinnedClock> clock; // the moment RunAt moved the clock to
    std::unique_ptr<sim::CSimStation> station;
};
