// A user's hands on a dialog: clicks delivered to whatever widget lies under the point (not to the
// widget the test expects), double clicks on a list's line where it is shown, and text typed into an
// edit after a click on it.
#pragma once
#include "platform/core/Message.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Wnd.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QLineEdit>
#include <QWidget>

#include <string>

namespace bvtest {

inline void PumpMessages(int n = 5)
{
    for (int i = 0; i < n; ++i)
        PumpWaitingMessages();
}

inline void ClickWhere(QWidget* w, QPoint local, bool bDouble = false, bool bRight = false)
{
    QWidget* top = w->window();
    const QPoint p = w->mapTo(top, local);
    QWidget* hit = top->childAt(p);
    if (!hit)
        hit = top;
    const QPoint at = hit->mapFrom(top, p);
    clickAt(hit, at.x(), at.y(), bDouble, bRight);
    PumpMessages();
}

inline void ClickControl(CWnd& dlg, int id)
{
    CWnd* c = dlg.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    QWidget* w = c->GetWidget();
    ClickWhere(w, QPoint(w->width() / 2, w->height() / 2));
}

// a double click on the list's line i, where the line is
inline void DoubleClickLine(CWnd& dlg, int id, int i)
{
    auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(id));
    ASSERT_NE(list, nullptr);
    auto* view = dynamic_cast<QAbstractItemView*>(list->GetWidget());
    ASSERT_NE(view, nullptr);
    view->scrollTo(view->model()->index(i, 0));
    const QRect r = view->visualRect(view->model()->index(i, 0));
    ClickWhere(view->viewport(), r.center());
    ClickWhere(view->viewport(), r.center(), true);
}

// digits, letters and '/' typed into an edit
inline void TypeText(QWidget* edit, const std::string& text)
{
    for (char c : text) {
        const int key = c == '/' ? Qt::Key_Slash : (c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : static_cast<int>(c));
        typeKey(edit, key, QString(QChar(c)));
    }
    PumpMessages();
}

// the edit clicked, its text wiped with the keys and the new one typed
inline void TypeInto(CWnd& dlg, int id, const std::string& text)
{
    ClickControl(dlg, id);
    QWidget* edit = dlg.GetDlgItem(id)->GetWidget();
    typeKey(edit, Qt::Key_End);
    for (int i = 0; i < 16; ++i)
        typeKey(edit, Qt::Key_Backspace);
    TypeText(edit, text);
}

// a click on a date picker's field that begins at character `at` of the date it shows
inline void ClickDateField(CWnd& picker, int at)
{
    auto* edit = picker.GetWidget()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const QString text = edit->text();
    const QFontMetrics fm(edit->font());
    const int x = 2 + fm.horizontalAdvance(text.left(at)) + fm.horizontalAdvance(text.mid(at, 1));
    // a press sent by hand does not move the focus as the desktop's press does
    picker.GetWidget()->setFocus(Qt::MouseFocusReason);
    ClickWhere(edit, QPoint(x, edit->height() / 2));
}

} // namespace bvtest
