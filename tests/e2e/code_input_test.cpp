// The keyboard wizard on the running frame: typing on the page opens the code-input dialog over
// the securities the station sent, Enter hands the chosen security to the frame, Esc and a focus
// that leaves the dialog hide it.
#include "app/App.h"
#include "pages/CodeInputDlg.h"
#include "app/MainFrame.h"
#include "market/Records.h"
#include "market/StockTables.h"
#include "app/WizardChoice.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"
#include "platform/ui/Menu.h"
#include "pages/MainFrameFiles.h"
#include "sim/station/Station.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameTest.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bvtest::WaitFor;

class CodeInputE2E : public bvtest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        station.AddUser("demo", "demo");
        ASSERT_TRUE(station.Start());
        PointAtStation(station.Port());
    }
    CMainFrame* MakeFrame()
    {
        frame = FrameTest::MakeFrame(true);
        return frame;
    }
    // a character typed where the focus is (the page at first, the wizard's edit box once it is open)
    void Type(const std::string& text)
    {
        for (char c : text) {
            // windows of earlier tests may linger offscreen: only ours take the keys
            QWidget* target = QApplication::focusWidget();
            CCodeInputDlg* d = FrameCodeInput();
            const bool ours = target && (target->window() == Page()->GetWidget()->window() ||
                                         (d && d->GetWidget() && target->window() == d->GetWidget()));
            if (!ours)
                target = Page()->GetWidget();
            const int key =
                c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : (c >= 'A' && c <= 'Z' ? Qt::Key_A + (c - 'A') : c);
            bvtest::typeKey(target, key, QString(QChar(c)));
            PumpWaitingMessages();
        }
        PumpWaitingMessages();
    }
    void Press(int qtKey)
    {
        CCodeInputDlg* d = FrameCodeInput();
        QWidget* target = d && d->IsWindowVisible() ? d->m_edit.GetWidget() : Page()->GetWidget();
        if (QWidget* f = QApplication::focusWidget(); f && d && d->GetWidget() && f->window() == d->GetWidget())
            target = f;
        bvtest::typeKey(target, qtKey);
        for (int i = 0; i < 3; ++i)
            PumpWaitingMessages();
    }
    std::vector<std::string> ShownCodes(CCodeInputDlg& d) const
    {
        std::vector<std::string> v;
        for (int r = d.m_grid.GetFixedRowCount(); r < d.m_grid.GetRowCount(); ++r)
            if (!(d.m_grid.GetItemState(r) & (GRS_FILTERED | GRS_EXCLUDED)))
                v.push_back(d.m_grid.GetItemText(r, 0));
        return v;
    }
    static std::string LinkedCode()
    {
        return Securities().pLinkStock
                   ? std::string(reinterpret_cast<const char*>(Securities().pLinkStock->abKey + 1), 6)
                   : std::string();
    }

    sim::CSimStation station{[] {
        sim::StationConfig c;
        c.nPushMs = 0;
        return c;
    }()};
    CMainFrame* frame = nullptr;
    // the page shown now: Enter may have switched the pane to another page
    CView* Page() const { return frame->GetActiveView(); }
};

// the page gets the keyboard again, as when the user clicks into the main window
void FocusPage(CWnd* frame, CWnd* page)
{
    frame->GetWidget()->activateWindow();
    PumpWaitingMessages();
    page->SetFocus();
    PumpWaitingMessages();
}

TEST_F(CodeInputE2E, TypingOpensTheWizardAndEnterHandsTheSecurityToTheFrame)
{
    CMainFrame* f = MakeFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nStockCount > 0 && Securities().nQhCount > 0; }));
    CCodeInputDlg* d = FrameCodeInput();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->IsWindowVisible());

    FocusPage(f, Page());
    Type("60");
    ASSERT_TRUE(WaitFor([&] { return d->IsWindowVisible() && d->TypedText() == "60"; }, 15000)) << d->TypedText();
    // the list holds every security of the tables and shows those whose code starts or ends with 60
    EXPECT_GE(d->m_grid.GetRowCount(), Securities().nStockCount + Securities().nQhCount);
    const std::vector<std::string> shown = ShownCodes(*d);
    ASSERT_FALSE(shown.empty());
    for (const std::string& c : shown)
        EXPECT_TRUE(c.rfind("60", 0) == 0 || (c.size() >= 2 && c.compare(c.size() - 2, 2, "60") == 0)) << c;
    const int best = d->m_grid.GetFirstSelectableRow();
    ASSERT_GE(best, 0);
    EXPECT_EQ(d->m_grid.GetItemText(best, 0), "600000");
    d->GetWidget()->repaint();
    EXPECT_TRUE(bvtest::renderToPng(d->GetWidget(), bvtest::screenFile("code_input_dialog")));

    // Enter: the frame links the chosen security and closes the wizard
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !d->IsWindowVisible(); }, 15000));
    EXPECT_EQ(LinkedCode(), "600000");
    EXPECT_EQ(KeyboardWizard().nChoiceType, 1);
    EXPECT_EQ(KeyboardWizard().dwLastChoice, d->m_dwChosen);

    // the initials of a name
    FocusPage(f, Page());
    Type("HA03");
    ASSERT_TRUE(WaitFor([&] { return d->TypedText() == "HA03"; }, 15000)) << d->TypedText();
    EXPECT_EQ(ShownCodes(*d), (std::vector<std::string>{"600003"}));

    Press(Qt::Key_Return);
    EXPECT_EQ(LinkedCode(), "600003");

    // a futures contract by its letters and month
    FocusPage(f, Page());
    Type("cu09");
    ASSERT_TRUE(WaitFor([&] { return d->TypedText() == "cu09"; }, 15000)) << d->TypedText();
    EXPECT_EQ(ShownCodes(*d), (std::vector<std::string>{"cu2509"}));
    Press(Qt::Key_Return);
    EXPECT_EQ(KeyboardWizard().nChoiceType, 2);
    ASSERT_NE(Securities().pLinkStock, nullptr);
    EXPECT_GE(Securities().pLinkStock->abKey[0], 48);

    // "=" on a futures contract keeps its records for the frame's relative-contract choice
    FocusPage(f, Page());
    Type("cu");
    ASSERT_TRUE(WaitFor([&] { return d->TypedText() == "cu"; }, 15000));
    d->m_pChosenCode = nullptr;
    Type("=");
    ASSERT_NE(d->m_pChosenCode, nullptr);
    ASSERT_NE(d->m_pChosenInfo, nullptr);
    EXPECT_EQ(FieldToUtf8(d->m_pChosenCode->szName, 8).rfind("cu", 0), 0u);
    EXPECT_EQ(d->TypedText(), "cu") << "the key chose, it was not typed";
}

// The exchange names of the menu file reach the wizard's market menu, its filter label and the page
// titles as the user wrote them (the table holds them in GBK).
TEST_F(CodeInputE2E, ExchangeNamesShowAsWrittenInTheMenuFile)
{
    CMainFrame* f = MakeFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nStockCount > 0 && Securities().nQhCount > 0; }));
    ASSERT_FALSE(FrameTables().aExchange.empty());
    CCodeInputDlg* d = FrameCodeInput();
    ASSERT_NE(d, nullptr);
    FocusPage(f, Page());
    Type("6");
    ASSERT_TRUE(WaitFor([&] { return d->IsWindowVisible(); }, 15000));
    // "`" opens the market menu; its first market is the menu file's first [Stock] entry
    PushMenuAnswer(ID_CODE_FILTER_MARKET);
    Type("`");
    EXPECT_EQ(std::string(d->GetDlgItemText(IDC_CODE_FILTER_LABEL).c_str()), "上证A股");
    PvInfo list = FreshPvInfo();
    list.wKind = PAGE_REPORT;
    list.dwSubKind = 0x100; // a market's list
    list.abKey[0] = FrameTables().aExchange[0].bNumber;
    EXPECT_EQ(f->PageTitle(list), "上证A股");
}

TEST_F(CodeInputE2E, EscAndFocusLeavingHideTheWizard)
{
    CMainFrame* f = MakeFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Securities().nStockCount > 0; }));
    CCodeInputDlg* d = FrameCodeInput();
    ASSERT_NE(d, nullptr);

    FocusPage(f, Page());
    Type("0");
    ASSERT_TRUE(WaitFor([&] { return d->IsWindowVisible(); }, 15000));
    Press(Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !d->IsWindowVisible(); }, 15000));

    // the wizard opens empty again; the focus going back to the page hides it
    FocusPage(f, Page());
    Type("6");
    ASSERT_TRUE(WaitFor([&] { return d->IsWindowVisible() && d->TypedText() == "6"; }, 15000)) << d->TypedText();
    FocusPage(f, Page());
    EXPECT_TRUE(WaitFor([&] { return !d->IsWindowVisible(); }, 15000));

    // Enter with nothing matched hands the typed text to the frame and links nothing new
    const STOCKCODE* before = Securities().pLinkStock;
    FocusPage(f, Page());
    Type("ZZ9");
    ASSERT_TRUE(WaitFor([&] { return d->TypedText() == "ZZ9"; }, 15000));
    EXPECT_TRUE(ShownCodes(*d).empty());
    Press(Qt::Key_Return);
    EXPECT_FALSE(d->IsWindowVisible());
    EXPECT_EQ(Securities().pLinkStock, before);
    EXPECT_TRUE(GetPromptLog().empty());
}

} // namespace
