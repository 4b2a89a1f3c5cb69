// The code-input dialog with an owner that is not the main frame, over installed tables: filter
// keys and the market menu, choosing with Enter and a double click, the refused "=", Esc with the
// auto-hide flag off; and the wizard's choice applied by value, the quick page targets.
#include "pages/CodeInputDlg.h"
#include "app/MainFrame.h"
#include "market/StockTables.h"
#include "program/ProgramLookups.h"
#include "app/WizardChoice.h"
#include "platform/ui/Menu.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "InitPackets.h"
#include "tests/support/TestSupport.h"
#include "tests/support/pages/ProgramBundle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using namespace bvtest;

namespace {

// Installs the tables every test reads: five share rows (an index, two Shanghai and two Shenzhen
// shares, 000001 twice in different markets) and three contracts, two under product 48 and a
// copper one under market 60.
void InstallFixture()
{
    std::vector<StockSeed> s = {{0x10, "000001", "上证指数", 0, 3000},
                                {0x11, "600000", "浦发银行", 1, 1000},
                                {0x11, "600004", "白云机场", 2, 1200},
                                {0x21, "000002", "万科A", 4, 800},
                                {0x21, "000001", "平安银行", 3, 1100}};
    InstallStockPacket(StockInitPacket(s, 20, 10));
    QhPacketExtras x;
    x.products.push_back(Product(48, "IFA", 0x7FF8));
    x.varieties = {Variety(1), Variety(2)};
    x.variety2First = 1;
    std::vector<QhSeed> q = {
        {48, "IFA501", "沪深IF2501", 0x02, 0x01, 1, 100, 0, 38000, "IF2501"},
        {48, "IFA502", "沪深IF2502", 0x02, 0x01, 1, 300, 0, 38100, "IF2502"},
        {60, "CUF503", "铜2503", 0x02, 0x01, 2, 0, 0, 70000, "铜2503"},
    };
    InstallQhPacket(QhInitPacket(q, x));
}

// Records what the dialog sends its owner: the wizard-choice command with its lParam read as text
// (empty when zero), and the notice and empty-contract messages with lParam as a number; every
// message still goes on to CWnd.
class OwnerWnd : public CWnd {
public:
    std::vector<std::tuple<UINT, WPARAM, std::string>> msgs;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override
    {
        if (m == WM_COMMAND && LOWORD(w) == ID_WIZARD_CHOICE)
            msgs.emplace_back(m, w, l ? reinterpret_cast<const char*>(l) : "");
        else if (m == WM_CODE_INPUT_NOTICE || m == WM_CODE_INPUT_EMPTY)
            msgs.emplace_back(m, w, std::to_string(l));
        return CWnd::WindowProc(m, w, l);
    }
};

// Four passes of the message pump, so that messages posted while an earlier pass ran are delivered
// too.
void Pump()
{
    for (int i = 0; i < 4; ++i)
        PumpWaitingMessages();
}

class CodeInputDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        InstallFixture();
        // the names in GBK, as the frame keeps them
        FrameTables().aExchange.clear();
        // The exchange table the market menu lists, in this order; the menu test picks the fourth
        // entry, 上期所, with ID_CODE_FILTER_MARKET + 3.
        for (const auto& [m, name] : std::vector<std::pair<BYTE, std::string>>{
                 {0x11, "上海A股"}, {0x21, "深圳A股"}, {48, "中金所"}, {60, "上期所"}}) {
            ExchangeEntry e{m, {}};
            Utf8ToField(name, e.szName, sizeof e.szName);
            FrameTables().aExchange.push_back(e);
        }
        // The owner is a plain window rather than the main frame, which the tests rely on: "=" is
        // then typed and not handed over.
        ASSERT_TRUE(owner.Create(nullptr, "owner", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(dlg.Create(&owner));
        // Fills the grid from the installed tables, then shows the dialog and pumps, so each test
        // starts from a visible dialog with nothing typed.
        FillCodeInputRows(dlg);
        dlg.ShowInput(SW_SHOW);
        Pump();
    }
    // Clears the exchange table and the security tables that SetUp and InstallFixture filled, so
    // the next test installs them afresh.
    void TearDown() override
    {
        dlg.DestroyWindow();
        owner.DestroyWindow();
        FrameTables().aExchange.clear();
        FreeSecurityTables();
        ClearPrompts();
    }
    // a key as the user presses it in the edit box
    void Key(int qtKey, const QString& text = QString(), bool release = true)
    {
        // The event goes to the edit box's widget, as a user's key would; with release false only
        // the key-down is sent, which the Esc test needs to see what the dialog does on the
        // release alone.
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QApplication::sendEvent(dlg.m_edit.GetWidget(), &down);
        if (release) {
            QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
            QApplication::sendEvent(dlg.m_edit.GetWidget(), &up);
        }
        Pump();
    }
    // Codes of the rows neither filtered nor excluded, in grid order; column 0 shows a contract's
    // display code, IF2501 rather than IFA501.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> v;
        for (int r = 0; r < dlg.m_grid.GetRowCount(); ++r)
            if (!(dlg.m_grid.GetItemState(r) & (GRS_FILTERED | GRS_EXCLUDED)))
                v.push_back(dlg.m_grid.GetItemText(r, 0));
        return v;
    }

    OwnerWnd owner;
    CCodeInputDlg dlg{bvtest::ProgramBundle()};
};

TEST_F(CodeInputDialog, FilterKeysAndTheMarketMenuNarrowTheList)
{
    // one row per security, then the keyboard functions
    ASSERT_GE(dlg.m_grid.GetRowCount(), 8);
    // Row 0 holds the index 000001, so the Shanghai shares start at row 1 and the first contract
    // comes after the five share rows, at row 5.
    EXPECT_EQ(dlg.m_grid.GetItemText(1, 0), "600000");
    EXPECT_EQ(dlg.m_grid.GetItemText(1, 1), "ABCD");
    EXPECT_EQ(dlg.m_grid.GetItemText(1, 2), "浦发银行");
    EXPECT_EQ(dlg.m_grid.GetItemText(5, 0), "IF2501");
    EXPECT_EQ(dlg.m_grid.GetItemText(5, 2), "沪深IF2501");

    // Each filter key changes the label and is not typed; the rows left are listed in grid order,
    // where the keyboard-function rows 01 to 10 show under the futures filters but not the stock
    // one, the copper contract only under ",", and an empty list stands for every row.
    struct Case {
        int key;
        const char* ch;
        const char* label;
        std::vector<std::string> shown;
    } cases[] = {
        {Qt::Key_Period, ".", "沪深证券", {"000001", "600000", "600004", "000001", "000002"}},
        {Qt::Key_Semicolon, ";", "中国期货", {"IF2501", "IF2502", "01", "02", "05", "06", "08", "10"}},
        {Qt::Key_Comma, ",", "非沪深券", {"IF2501", "IF2502", "铜2503", "01", "02", "05", "06", "08", "10"}},
        {Qt::Key_Slash, "/", "全部", {}},
    };
    for (const Case& c : cases) {
        Key(c.key, c.ch);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CODE_FILTER_LABEL), CString(c.label)) << c.ch;
        EXPECT_EQ(dlg.TypedText(), "") << c.ch << " is not typed";
        if (!c.shown.empty()) {
            EXPECT_EQ(Shown(), c.shown) << c.ch;
        } else {
            EXPECT_EQ(static_cast<int>(Shown().size()), dlg.m_grid.GetRowCount()) << c.ch;
        }
    }
    // the grave accent opens the market menu; its market list comes from the exchange table
    PushMenuAnswer(ID_CODE_FILTER_MARKET + 3);
    // The menu returns the answer pushed above, the fourth market, so only the copper contract and
    // the keyboard-function rows stay.
    Key(Qt::Key_QuoteLeft, "`");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CODE_FILTER_LABEL), CString("上期所"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"铜2503", "01", "02", "05", "06", "08", "10"}));
    // typing searches inside the filter
    dlg.SetMarketFilter(ID_CODE_FILTER_STOCKS);
    Key(Qt::Key_0, "0");
    Key(Qt::Key_0, "0");
    EXPECT_EQ(dlg.TypedText(), "00");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"000001", "600000", "000001", "000002"}));
    EXPECT_EQ(dlg.m_grid.GetItemText(dlg.m_grid.GetFirstSelectableRow(), 0), "000001");
}

TEST_F(CodeInputDialog, EnterAndDoubleClickChooseAndOtherKeysNeedTheFrame)
{
    for (char c : std::string("600004"))
        Key(Qt::Key_0 + (c - '0'), QString(QChar(c)));
    Key(Qt::Key_Return, "\r");
    ASSERT_EQ(owner.msgs.size(), 1u);
    // The chosen row's key is 0x10000 plus the share's index, here 2 for 600004, the same form the
    // wizard test decodes (0x10001 is 600000).
    EXPECT_EQ(dlg.m_dwChosen, 0x10000u + 2);
    // The choice travels in m_dwChosen, so the command's lParam is zero and the owner records an
    // empty text.
    EXPECT_EQ(std::get<2>(owner.msgs[0]), "");

    // "=" belongs to the main frame: for another owner it is typed like any character
    Key(Qt::Key_Equal, "=");
    EXPECT_EQ(dlg.TypedText(), "600004=");
    EXPECT_EQ(owner.msgs.size(), 1u);

    // nothing matches: Enter hands the typed text over
    Key(Qt::Key_Return, "\r");
    ASSERT_EQ(owner.msgs.size(), 2u);
    // With no row matching, the command carries the typed text itself as its lParam.
    EXPECT_EQ(std::get<2>(owner.msgs[1]), "600004=");

    // a double click on a row chooses it
    dlg.SetInputText("");
    Pump();
    CRect rc;
    // With the input cleared every row shows again, and row 4 is the share 000002; column 2 is its
    // name cell.
    ASSERT_TRUE(dlg.m_grid.GetCellRect(4, 2, rc));
    clickAt(dlg.m_grid.GetWidget(), rc.left + 10, rc.top + 5, true);
    Pump();
    ASSERT_EQ(owner.msgs.size(), 3u);
    EXPECT_EQ(dlg.m_dwChosen, dlg.m_grid.GetRowKey(4));

    // "空合约"
    clickAt(dlg.GetDlgItem(IDC_CODE_EMPTY)->GetWidget(), 3, 3);
    Pump();
    ASSERT_EQ(owner.msgs.size(), 4u);
    // The empty-contract button sends WM_CODE_INPUT_EMPTY rather than the wizard-choice command.
    EXPECT_EQ(std::get<0>(owner.msgs[3]), WM_CODE_INPUT_EMPTY);
}

// With auto-hide off and the Esc notice on, the release of Esc, not its press, clears the input
// and sends the owner WM_CODE_INPUT_NOTICE with wParam and lParam zero, while the dialog stays
// shown.
TEST_F(CodeInputDialog, EscWithoutAutoHideClearsAndTellsTheOwner)
{
    dlg.m_bAutoHide = 0;
    dlg.m_bEscNotify = 1;
    Key(Qt::Key_6, "6");
    Key(Qt::Key_Escape, QString(), false);
    EXPECT_EQ(dlg.TypedText(), "6") << "the key-down is swallowed";
    EXPECT_TRUE(dlg.IsWindowVisible());
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dlg.m_edit.GetWidget(), &up);
    Pump();
    EXPECT_EQ(dlg.TypedText(), "");
    EXPECT_TRUE(dlg.IsWindowVisible());
    ASSERT_EQ(owner.msgs.size(), 1u);
    EXPECT_EQ(owner.msgs[0], std::make_tuple(WM_CODE_INPUT_NOTICE, WPARAM(0), std::string("0")));
    // with auto-hide on, Esc hides it; hiding through ShowInput needs the flag
    dlg.ShowInput(SW_HIDE);
    // Still visible: while m_bAutoHide is zero, ShowInput(SW_HIDE) leaves the dialog up.
    EXPECT_TRUE(dlg.IsWindowVisible());
    dlg.m_bAutoHide = 1;
    Key(Qt::Key_Escape);
    EXPECT_FALSE(dlg.IsWindowVisible());
}

// Each case gives a value and what DecodeWizardChoice makes of it: 0xFFFFFFFF is nothing,
// 0x1000xxxx values are commands or function keys (0x4F0 to 0x4F9 give keys 0x70 to 0x79), and
// 0x10000 or 0x20000 plus a row index names a share or a contract, with 99 lying past both tables.
TEST(WizardChoice, ValuesDecodeToCommandsKeysAndSecurities)
{
    InstallFixture();
    Securities().pLinkStock = nullptr;
    struct Case {
        DWORD v;
        WizardAction::Kind kind;
        UINT id;
        int type;
        const char* code;
    } cases[] = {
        {0xFFFFFFFF, WizardAction::NOTHING, 0, 0, nullptr},
        {0x10001000, WizardAction::COMMAND, 35006, 0, nullptr},
        {0x100012FF, WizardAction::COMMAND, 35006 + 0x2FF, 0, nullptr},
        {0x100004F0, WizardAction::FUNCTION_KEY, 0x70, 0, nullptr}, // F1
        {0x100004F9, WizardAction::FUNCTION_KEY, 0x79, 0, nullptr},
        {0x100004EF, WizardAction::COMMAND, 0x4EF + 32771, 0, nullptr},
        {0x10000000 + 34800 - 32771, WizardAction::COMMAND, 34800, 0, nullptr},
        {0x10001, WizardAction::SECURITY, 0, 1, "600000"},
        {0x20001, WizardAction::SECURITY, 0, 2, "IFA502"},
        {0x20000 + 99, WizardAction::NO_RECORD, 0, 0, nullptr}, // beyond the table, nothing linked
        {0x10000 + 99, WizardAction::NO_RECORD, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const WizardAction a = DecodeWizardChoice(c.v);
        EXPECT_EQ(a.kind, c.kind) << std::hex << c.v;
        EXPECT_EQ(a.nId, c.id) << std::hex << c.v;
        EXPECT_EQ(a.nType, c.type) << std::hex << c.v;
        if (c.code) {
            ASSERT_NE(a.pCode, nullptr);
            // The key's first byte is skipped and the six after it hold the code; for 0x20001 that
            // is the contract's table code IFA502, not the display code IF2502.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.pCode->abKey + 1), 6), c.code);
        }
    }
    // a value outside the tables falls back to the linked security
    Securities().pLinkStock = &Securities().pStockCode[0];
    EXPECT_EQ(DecodeWizardChoice(0x20000 + 99).kind, WizardAction::SECURITY);
    EXPECT_EQ(DecodeWizardChoice(0x20000 + 99).pCode, Securities().pLinkStock);
    Securities().pLinkStock = nullptr;
    FreeSecurityTables();
}

TEST(WizardChoice, EnterGoesToTheChartPagesAndTheListKinds)
{
    // Kinds for which EnterGoesToView holds, then kinds for which it does not.
    for (WORD k : {99, 611, 32867, 0x70, 0x7F, 114})
        EXPECT_TRUE(EnterGoesToView(k)) << k;
    for (WORD k : {2, 16, 96, 97})
        EXPECT_FALSE(EnterGoesToView(k)) << k;
}

} // namespace
