// Self-drawn buttons and the one-key combo box.
#include "pages/CustomControls.h"
#include "platform/core/Message.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Acts as the controls' parent and records each WM_COMMAND as (control id, notification code),
// taken from wParam's low and high words.
class ParentWnd : public CWnd {
public:
    std::vector<std::pair<UINT, UINT>> commands; // id, notification
protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
};

// Each test gets its own 300x200 top-level parent, created in SetUp and destroyed in TearDown, so
// recorded commands never carry over between tests.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.Create(nullptr, "p", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), nullptr, 0));
    }
    void TearDown() override { parent.DestroyWindow(); }
    ParentWnd parent;
};

TEST_F(Controls, ComboSelectsTheFirstItemWithTheKeyAndTellsTheParent)
{
    CHotKeyComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &parent, 1200));
    for (const char* s : {"买入", "卖出", "撤单"})
        combo.AddString(s);
    combo.SetNotifyId(1200);
    // Keys map to items in AddString order. Two items share '2', and HandleKey returns the first
    // of them, index 1.
    combo.SetItemKeys({'1', '2', '2'});
    EXPECT_EQ(combo.HandleKey('2'), 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    // A key that no item has returns -1 and leaves the selection as it was.
    EXPECT_EQ(combo.HandleKey('9'), -1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    // Pumping delivers anything still queued; exactly one CBN_SELCHANGE means only the matched key
    // notified the parent.
    PumpWaitingMessages();
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0], std::make_pair(1200u, static_cast<UINT>(CBN_SELCHANGE)));
}

TEST_F(Controls, SelfdrawGroupHasOneSelectedMember)
{
    UINT selected = 0;
    CSelfdrawButton a, b;
    ASSERT_TRUE(a.Create("持仓", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &parent, 1301));
    ASSERT_TRUE(b.Create("委托", WS_CHILD | WS_VISIBLE, CRect(60, 0, 120, 20), &parent, 1302));
    // Both buttons point at the same UINT, and that is what groups them. Selecting one writes its
    // id there, and the other then reports itself unselected.
    a.SetColors(&selected);
    b.SetColors(&selected);
    EXPECT_EQ(std::string(b.m_strCaption.c_str()), "委托");
    a.Select();
    EXPECT_TRUE(a.IsSelected());
    b.Select();
    EXPECT_EQ(selected, 1302u);
    EXPECT_FALSE(a.IsSelected());
    EXPECT_TRUE(b.IsSelected());
}

TEST_F(Controls, HoverButtonReturnsToNormalOnceTheCursorLeaves)
{
    CHoverButton h;
    ASSERT_TRUE(h.Create("下单", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &parent, 1400));
    // lParam packs y in the high word and x in the low word, so this is a move to (5,5) inside the
    // button.
    h.SendMessage(WM_MOUSEMOVE, 0, (5 << 16) | 5);
    EXPECT_EQ(h.m_nState, static_cast<DWORD>(CHoverButton::HOT));
    // CheckCursor(true) keeps the hot state; false returns the button to NORMAL and clears
    // m_bInside.
    h.CheckCursor(true);
    EXPECT_EQ(h.m_nState, static_cast<DWORD>(CHoverButton::HOT));
    h.CheckCursor(false);
    EXPECT_EQ(h.m_nState, static_cast<DWORD>(CHoverButton::NORMAL));
    EXPECT_EQ(h.m_bInside, 0);
}

TEST_F(Controls, ColorButtonMaskKeepsColoursAndTheNewFaceIsPainted)
{
    CColorButton c;
    ASSERT_TRUE(c.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 24), &parent, 1500));
    parent.ShowWindow(SW_SHOW);
    // Reads the centre pixel of a fresh grab and turns Qt's RGB into a COLORREF, so the checks
    // compare what was actually painted.
    auto faceOnScreen = [&] {
        const QImage img = c.GetWidget()->grab().toImage();
        const QRgb px = img.pixel(img.width() / 2, img.height() / 2); // inside the border, no caption
        return RGB(qRed(px), qGreen(px), qBlue(px));
    };
    const COLORREF text = c.m_clrText, face = c.m_clrFace;
    EXPECT_EQ(faceOnScreen(), face);

    // both kept: nothing changes, yet the button is asked to paint again
    const int before = c.m_nPaints;
    // The last argument is a keep mask: 3 keeps both colours, 2 keeps the face but takes the text,
    // and 0 takes both. m_nPaints shows that a repaint is requested even when nothing changes.
    c.SetColors(RGB(1, 2, 3), RGB(4, 5, 6), 3);
    EXPECT_EQ(c.m_clrText, text);
    EXPECT_EQ(c.m_clrFace, face);
    PumpWaitingMessages();
    EXPECT_EQ(faceOnScreen(), face);
    EXPECT_GT(c.m_nPaints, before);

    // the face kept, the text taken
    c.SetColors(RGB(1, 2, 3), RGB(4, 5, 6), 2);
    EXPECT_EQ(c.m_clrText, RGB(1, 2, 3));
    EXPECT_EQ(faceOnScreen(), face);

    // nothing kept: the new face is what the screen shows
    c.SetColors(RGB(1, 2, 3), RGB(40, 50, 60), 0);
    EXPECT_EQ(faceOnScreen(), RGB(40, 50, 60));
}

TEST_F(Controls, AFocusedButtonIsClickedBySpaceAndEnter)
{
    CColorButton color;
    CSelfdrawButton tab;
    CHoverButton hover;
    UINT selected = 0;
    ASSERT_TRUE(color.Create("确定", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 24), &parent, 1501));
    ASSERT_TRUE(tab.Create("持仓", WS_CHILD | WS_VISIBLE, CRect(60, 0, 120, 24), &parent, 1502));
    ASSERT_TRUE(hover.Create("下单", WS_CHILD | WS_VISIBLE, CRect(120, 0, 180, 24), &parent, 1503));
    tab.SetColors(&selected);
    parent.ShowWindow(SW_SHOW);
    const struct {
        CWnd* button;
        UINT id;
    } cases[] = {{&color, 1501}, {&tab, 1502}, {&hover, 1503}};
    // Each kind takes focus in turn. Space clicks only on release and Return clicks on press, so
    // every button must send exactly two BN_CLICKED.
    for (const auto& c : cases) {
        QWidget* w = c.button->GetWidget();
        w->setFocus(Qt::TabFocusReason);
        parent.commands.clear();
        // Space clicks once it is let go
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(w, &down);
        EXPECT_TRUE(parent.commands.empty()) << c.id;
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(w, &up);
        // Enter at once
        bvtest::typeKey(w, Qt::Key_Return);
        PumpWaitingMessages();
        const std::pair<UINT, UINT> click(c.id, static_cast<UINT>(BN_CLICKED));
        EXPECT_EQ(parent.commands, (std::vector<std::pair<UINT, UINT>>{click, click})) << c.id;
    }
    EXPECT_EQ(selected, 1502u) << "the tab taken by the keys is the group's selected one";
}

TEST_F(Controls, AHoverButtonReportsADoubleClick)
{
    CHoverButton h;
    ASSERT_TRUE(h.Create("下单", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &parent, 1400));
    parent.ShowWindow(SW_SHOW);
    // A double click at the button's centre must reach the parent as BN_CLICKED followed by
    // BN_DOUBLECLICKED.
    bvtest::clickAt(h.GetWidget(), 30, 10, true);
    PumpWaitingMessages();
    EXPECT_EQ(parent.commands, (std::vector<std::pair<UINT, UINT>>{{1400u, static_cast<UINT>(BN_CLICKED)},
                                                                   {1400u, static_cast<UINT>(BN_DOUBLECLICKED)}}));
}

} // namespace
