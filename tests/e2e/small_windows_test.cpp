// The small windows the frame opens over the pages take the keys the user presses in them: a system
// message closes on Enter and on Esc.
#include "app/MessageBoxDlg.h"
#include "StationFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>

namespace {

using bvtest::WaitFor;

class SmallWindowsKeys : public StationFrame {
protected:
    // a key pressed where the keyboard is: the window the system made active, its focus widget
    static void Press(int key)
    {
        QWidget* to = QApplication::focusWidget();
        if (!to)
            to = QApplication::activeWindow();
        ASSERT_NE(to, nullptr) << "no window has the keyboard";
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(to, &up);
        PumpWaitingMessages();
    }
};

TEST_F(SmallWindowsKeys, ASystemMessageClosesOnEnterAndEsc)
{
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        frame->ShowSystemMessage("盘后数据下载完毕。" + std::to_string(key), "", 0);
        CMessageBoxDlg* box = frame->SystemMessageWindow();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == box->GetWidget()->window(); }, 3000))
            << "the message is not the active window";
        Press(key);
        EXPECT_TRUE(WaitFor([&] { return frame->SystemMessageWindow() == nullptr; }, 3000))
            << "key " << key << " left the message open";
    }
}

} // namespace
