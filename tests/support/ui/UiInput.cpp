// Mouse and keys as the user gives them.
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace bvtest {

// The press and release go straight to w with both local and global positions, so handlers run
// before this returns. A double click sends a press, release, double click, release sequence. The
// releases carry no held buttons, and a null widget is ignored.
void clickAt(QWidget* w, int x, int y, bool bDouble, bool bRight)
{
    if (!w)
        return;
    const QPointF p(x, y), g = w->mapToGlobal(QPointF(x, y));
    const Qt::MouseButton b = bRight ? Qt::RightButton : Qt::LeftButton;
    auto send = [&](QEvent::Type t, Qt::MouseButtons held) {
        QMouseEvent e(t, p, g, b, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, b);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (bDouble) {
        send(QEvent::MouseButtonDblClick, b);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

// With no widget given, the key goes to the focused one. The release goes to whichever widget
// holds focus after the press, because the press may move focus. Shift applies to both events.
void typeKey(QWidget* w, int qtKey, const QString& text, bool bShift)
{
    QWidget* target = w ? w : QApplication::focusWidget();
    if (!target)
        return;
    const Qt::KeyboardModifiers m = bShift ? Qt::ShiftModifier : Qt::NoModifier;
    QKeyEvent down(QEvent::KeyPress, qtKey, m, text);
    QApplication::sendEvent(target, &down);
    QWidget* now = QApplication::focusWidget() ? QApplication::focusWidget() : target;
    QKeyEvent up(QEvent::KeyRelease, qtKey, m, text);
    QApplication::sendEvent(now, &up);
}

} // namespace bvtest
