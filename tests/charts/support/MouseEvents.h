// Mouse events as the desktop delivers them: to whatever widget lies under the point of a view.
#pragma once
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// a mouse event given to whatever widget is under the point of the view (as the desktop does)
inline void MouseAt(CWnd* view, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, CPoint p)
{
    QWidget* w = view->GetWidget();
    QWidget* top = w->window();
    const QPoint inTop = w->mapTo(top, QPoint(p.x, p.y));
    QWidget* under = top->childAt(inTop);
    if (!under)
        under = top;
    const QPointF local = under->mapFrom(top, inTop);
    QMouseEvent e(type, local, under->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(under, &e);
}

inline void MPress(CWnd* v, CPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    MouseAt(v, QEvent::MouseButtonPress, b, b, p);
}
inline void MRelease(CWnd* v, CPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    MouseAt(v, QEvent::MouseButtonRelease, b, Qt::NoButton, p);
}
inline void MMove(CWnd* v, CPoint p, Qt::MouseButtons held = Qt::LeftButton)
{
    MouseAt(v, QEvent::MouseMove, Qt::NoButton, held, p);
}
// a press, a move in steps and a release
inline void MDrag(CWnd* v, CPoint from, CPoint to, Qt::MouseButton b = Qt::LeftButton)
{
    MPress(v, from, b);
    for (int k = 1; k <= 4; ++k)
        MMove(v, CPoint(from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4), b);
    MRelease(v, to, b);
}
