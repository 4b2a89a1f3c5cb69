/*
 * Maps Windows-style control classes onto Qt widgets: buttons, edits, statics, combo boxes, list
 * boxes, list and tree controls, spin buttons, tab bars and date pickers. Each class's
 * CreateWidget picks a Qt widget from the style bits and connects its Qt signals to lambdas that
 * send the matching notification code to the parent through Notify, NotifyParent or
 * NotifyParentNm. The other methods reach the widget through m_pWidget with qobject_cast and
 * return an error value or an empty result when the cast fails. Changes the program makes itself
 * are kept quiet with QSignalBlocker, an m_bSilent member or a "bvSilent" widget property, so that
 * in most cases only user actions notify the owner. CreateControlByClass turns a class-name string
 * into a control object, looking in a registry filled by RegisterControlClass before trying the
 * built-in names.
 */
#include "platform/ui/Controls.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPolygonF>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {
// Converts a narrow string to QString by reading it as UTF-8; a null pointer gives an empty
// string.
QString Q(LPCTSTR s) { return QString::fromUtf8(s ? s : ""); }

// One arrow of a spin: a raised face and a triangle drawn to its size, so an arrow a few pixels
// high still shows (the style's own tool button draws nothing that small).
class CSpinArrow : public QToolButton {
public:
    // an arrow is clicked, never reached with Tab: the focus goes from its box to the next control
    CSpinArrow(QWidget* parent, Qt::ArrowType arrow) : QToolButton(parent), m_arrow(arrow)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Fills the face with the Mid colour while pressed and the Button colour otherwise, outlines
    // it in Dark, then draws a filled triangle centred on the button that points the way m_arrow
    // says.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette& pal = palette();
        // Shrunk by one pixel on the right and bottom because a one-pixel pen outline of a QRect
        // reaches one pixel past its width and height, and would otherwise be clipped.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.fillRect(rect(), isDown() ? pal.color(QPalette::Mid) : pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Dark));
        p.drawRect(r);
        const QPointF c = QRectF(rect()).center();
        // The triangle's depth is a quarter of the shorter side, but never under 1.5 pixels, and
        // its base is 1.6 times that. For the 12×8 size hint, h = 8/4 = 2 and w = 3.2; a 4×4
        // button still gets h = 1.5 and w = 2.4.
        const qreal h = std::max<qreal>(1.5, std::min(width(), height()) / 4.0), w = h * 1.6;
        QPolygonF tri;
        // For up and down arrows the base runs horizontally with the apex above or below the
        // centre. Left and right swap the axes so the base is vertical. The default branch draws a
        // right arrow, and also handles any other value.
        switch (m_arrow) {
        case Qt::UpArrow:
            tri << QPointF(c.x() - w / 2, c.y() + h / 2) << QPointF(c.x() + w / 2, c.y() + h / 2)
                << QPointF(c.x(), c.y() - h / 2);
            break;
        case Qt::DownArrow:
            tri << QPointF(c.x() - w / 2, c.y() - h / 2) << QPointF(c.x() + w / 2, c.y() - h / 2)
                << QPointF(c.x(), c.y() + h / 2);
            break;
        case Qt::LeftArrow:
            tri << QPointF(c.x() + h / 2, c.y() - w / 2) << QPointF(c.x() + h / 2, c.y() + w / 2)
                << QPointF(c.x() - h / 2, c.y());
            break;
        default:
            tri << QPointF(c.x() - h / 2, c.y() - w / 2) << QPointF(c.x() - h / 2, c.y() + w / 2)
                << QPointF(c.x() + h / 2, c.y());
            break;
        }
        // Antialiasing is switched on only after the frame is drawn, so the frame stays sharp and
        // only the triangle is smoothed.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Mid));
        p.drawPolygon(tri);
    }
    // The tiny minimum lets a layout squeeze an arrow down to a few pixels, which paintEvent's
    // 1.5-pixel floor still draws.
    QSize minimumSizeHint() const override { return {4, 4}; }
    QSize sizeHint() const override { return {12, 8}; }

private:
    Qt::ArrowType m_arrow;
};

// The reverse of Q: encodes the QString as UTF-8 and builds a CString from the bytes.
CString C(const QString& s) { return CString(s.toUtf8().toStdString()); }

// Looks up the CWnd that wraps a widget; a widget with no wrapper sends nothing.
void Notify(QWidget* w, UINT code)
{
    if (CWnd* p = CWnd::FromWidget(w))
        p->NotifyParent(code);
}

// the radio buttons of the group a button belongs to (WS_GROUP starts a group)
std::vector<CWnd*> RadioGroup(CWnd* pButton)
{
    // Walks the parent's children up to the button, remembering the last index with WS_GROUP, then
    // collects radio buttons from there until the next WS_GROUP child. For children [A(WS_GROUP),
    // B, C(WS_GROUP), D] and button B, start is 0 and the result is A and B; the scan stops at C.
    // With no WS_GROUP before the button, the group starts at child 0.
    std::vector<CWnd*> group;
    CWnd* parent = pButton ? pButton->GetParent() : nullptr;
    if (!parent)
        return group;
    const auto& kids = parent->GetChildren();
    std::size_t start = 0;
    std::size_t i = 0;
    for (; i < kids.size() && kids[i] != pButton; ++i)
        if (kids[i]->GetStyle() & WS_GROUP)
            start = i;
    // The button was not found among its parent's children, so it has no group.
    if (i == kids.size())
        return group;
    if (kids[i]->GetStyle() & WS_GROUP)
        start = i;
    // The j > start test keeps the group's own first child, which carries WS_GROUP, from ending
    // the scan at once.
    for (std::size_t j = start; j < kids.size(); ++j) {
        if (j > start && (kids[j]->GetStyle() & WS_GROUP))
            break;
        const DWORD t = kids[j]->GetStyle() & BS_TYPEMASK;
        // Children in the range that are not radio CButtons are skipped, but they do not end the
        // group.
        if (dynamic_cast<CButton*>(kids[j]) && (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON))
            group.push_back(kids[j]);
    }
    return group;
}
} // namespace

// ---- CButton
BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // WS_CHILD is added to whatever style the caller gives, so the control is made as a child of
    // pParentWnd.
    return CWnd::Create(nullptr, lpszCaption, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

// Chooses the widget from the BS_ type bits: a group box, a check box (tri-state for the 3STATE
// types), a radio button, or a push button for every other value. Only the clickable buttons get
// the click handler.
QWidget* CButton::CreateWidget(QWidget* parent, DWORD style)
{
    const DWORD type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) {
        auto* g = new QGroupBox(parent);
        return g;
    }
    QAbstractButton* b = nullptr;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
        auto* c = new QCheckBox(parent);
        c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        b = c;
    } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        auto* r = new QRadioButton(parent);
        r->setAutoExclusive(false); // groups follow WS_GROUP, not the Qt parent
        b = r;
    } else {
        auto* p = new QPushButton(parent);
        // Keeps a push button from turning into the dialog's default button just because it has
        // focus.
        p->setAutoDefault(false);
        b = p;
    }
    const bool bAuto = type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
    const bool bCheckable = type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON;
    // Qt has already toggled a checkable button when clicked arrives. For non-auto types the
    // toggle is undone, so the state changes only through SetCheck. For auto radios every other
    // radio in the WS_GROUP group is cleared and this one is forced on. Every type then sends
    // BN_CLICKED to the parent.
    QObject::connect(b, &QAbstractButton::clicked, b, [b, bAuto, bCheckable, type](bool checked) {
        if (bCheckable && !bAuto) {
            // the program sets the state itself
            QSignalBlocker block(b);
            // !checked is the state from before the click; the blocker keeps this undo from firing
            // toggled.
            b->setChecked(!checked);
        }
        if (bAuto && type == BS_AUTORADIOBUTTON) {
            // If no CWnd wraps the widget, RadioGroup gets null and returns an empty group, so
            // only this button is set.
            CWnd* self = CWnd::FromWidget(b);
            for (CWnd* o : RadioGroup(self))
                if (o != self)
                    static_cast<CButton*>(o)->SetCheck(BST_UNCHECKED);
            // With autoExclusive off, a click on a radio that is already checked would turn it
            // off; this keeps it on.
            b->setChecked(true);
        }
        Notify(b, BN_CLICKED);
    });
    return b;
}

int CButton::GetCheck() const
{
    // A check box reports three states; other buttons report checked or unchecked. A group box or
    // a missing widget reads as unchecked.
    if (auto* c = qobject_cast<QCheckBox*>(m_pWidget))
        return c->checkState() == Qt::Checked            ? BST_CHECKED
               : c->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                         : BST_UNCHECKED;
    if (auto* b = qobject_cast<QAbstractButton*>(m_pWidget))
        return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck)
{
    // Any value other than BST_CHECKED or BST_INDETERMINATE clears the box. Signals are blocked so
    // a program-set state sends no BN_CLICKED.
    if (auto* c = qobject_cast<QCheckBox*>(m_pWidget)) {
        QSignalBlocker block(c);
        c->setCheckState(nCheck == BST_CHECKED         ? Qt::Checked
                         : nCheck == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                       : Qt::Unchecked);
    } else if (auto* b = qobject_cast<QAbstractButton*>(m_pWidget)) {
        QSignalBlocker block(b);
        // A QPushButton ignores setChecked unless it is checkable, so it is made checkable before
        // the state is set.
        b->setCheckable(true);
        b->setChecked(nCheck == BST_CHECKED);
    }
}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Check messages are answered here and do not reach the base handler.
    if (message == BM_GETCHECK)
        return GetCheck();
    if (message == BM_SETCHECK) {
        SetCheck(static_cast<int>(wParam));
        return 0;
    }
    // Focus notifications go to the parent only with BS_NOTIFY; the focus message still passes on
    // to the base class afterwards.
    if ((message == WM_SETFOCUS || message == WM_KILLFOCUS) && (GetStyle() & BS_NOTIFY))
        NotifyParent(message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
    return CWnd::WindowProc(message, wParam, lParam);
}

void CButton::SetWindowText(LPCTSTR s)
{
    // QGroupBox is not a QAbstractButton, so it gets its own branch, and its caption is its title.
    if (auto* b = qobject_cast<QAbstractButton*>(m_pWidget))
        b->setText(Q(s));
    else if (auto* g = qobject_cast<QGroupBox*>(m_pWidget))
        g->setTitle(Q(s));
}

CString CButton::GetWindowText() const
{
    if (auto* b = qobject_cast<QAbstractButton*>(m_pWidget))
        return C(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(m_pWidget))
        return C(g->title());
    return CString();
}

// ---- CEdit
BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CEdit::CreateWidget(QWidget* parent, DWORD style)
{
    // A multi-line edit becomes a QPlainTextEdit that honours only ES_READONLY. Any other edit
    // becomes a QLineEdit that also honours the password, number and alignment styles. Both send
    // EN_CHANGE on every text change, including those made through SetWindowText, because
    // textChanged is not limited to user edits.
    if (style & ES_MULTILINE) {
        auto* e = new QPlainTextEdit(parent);
        e->setReadOnly(style & ES_READONLY);
        QObject::connect(e, &QPlainTextEdit::textChanged, e, [e] { Notify(e, EN_CHANGE); });
        return e;
    }
    auto* e = new QLineEdit(parent);
    if (style & ES_PASSWORD)
        e->setEchoMode(QLineEdit::Password);
    e->setReadOnly(style & ES_READONLY);
    if (style & ES_NUMBER)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    // ES_RIGHT is tested first, so it wins if both alignment bits are set.
    e->setAlignment((style & ES_RIGHT) ? Qt::AlignRight : (style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
    QObject::connect(e, &QLineEdit::textChanged, e, [e] { Notify(e, EN_CHANGE); });
    return e;
}

void CEdit::LimitText(int nChars)
{
    // Applies only to a single-line edit. A limit of zero or less becomes 32767 characters.
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
        e->setMaxLength(nChars <= 0 ? 32767 : nChars);
}

void CEdit::SetSel(int nStart, int nEnd, BOOL bNoScroll)
{
    // Positions are counted in QString characters. A negative start removes the selection. An end
    // below zero or past the text becomes the text's length, and the start is capped at that
    // length. For "hello", SetSel(2, -1) selects from 2 for 5 − 2 = 3 characters.
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget)) {
        const int len = static_cast<int>(e->text().size());
        if (nStart < 0) {
            e->deselect();
            return;
        }
        if (nEnd < 0 || nEnd > len)
            nEnd = len;
        nStart = std::min(nStart, len);
        e->setSelection(nStart, nEnd - nStart);
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
        // In a multi-line edit a negative start is clamped to 0 rather than clearing the
        // selection. The anchor goes to the start, then the cursor moves to the end with
        // KeepAnchor, so the range between them is selected.
        QTextCursor c = t->textCursor();
        const int len = static_cast<int>(t->toPlainText().size());
        c.setPosition(std::clamp(nStart, 0, len));
        c.setPosition(nEnd < 0 ? len : std::clamp(nEnd, 0, len), QTextCursor::KeepAnchor);
        t->setTextCursor(c);
    }
}

void CEdit::GetSel(int& nStart, int& nEnd) const
{
    nStart = nEnd = 0;
    // With no selection, both ends report the caret position. The values are QString offsets, not
    // byte offsets into the UTF-8 CString.
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget)) {
        if (e->hasSelectedText()) {
            nStart = e->selectionStart();
            nEnd = nStart + static_cast<int>(e->selectedText().size());
        } else {
            nStart = nEnd = e->cursorPosition();
        }
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
        nStart = t->textCursor().selectionStart();
        nEnd = t->textCursor().selectionEnd();
    }
}

void CEdit::ReplaceSel(LPCTSTR s, BOOL bCanUndo)
{
    // Both widgets replace the selected text with the new string, or insert it at the caret when
    // nothing is selected.
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
        e->insert(Q(s));
    else if (auto* t = qobject_cast<QPlainTextEdit*>(m_pWidget))
        t->insertPlainText(Q(s));
}

void CEdit::SetWindowText(LPCTSTR s)
{
    // Goes through setText or setPlainText, so the widget's textChanged signal fires and the
    // parent gets EN_CHANGE.
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
        e->setText(Q(s));
    else if (auto* t = qobject_cast<QPlainTextEdit*>(m_pWidget))
        t->setPlainText(Q(s));
}

CString CEdit::GetWindowText() const
{
    if (auto* e = qobject_cast<QLineEdit*>(m_pWidget))
        return C(e->text());
    if (auto* t = qobject_cast<QPlainTextEdit*>(m_pWidget))
        return C(t->toPlainText());
    return CString();
}

LRESULT CEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // At most one of e and t is non-null. The clipboard branches below pick whichever one exists,
    // and the void() arms let the conditional expression mix void calls.
    auto* e = qobject_cast<QLineEdit*>(m_pWidget);
    auto* t = qobject_cast<QPlainTextEdit*>(m_pWidget);
    switch (message) {
    // Unlike a button, an edit sends its focus notifications without needing a style bit; the
    // message then reaches the base handler.
    case WM_SETFOCUS:
        NotifyParent(EN_SETFOCUS);
        break;
    case WM_KILLFOCUS:
        NotifyParent(EN_KILLFOCUS);
        break;
    case WM_CUT:
        e ? e->cut() : (t ? t->cut() : void());
        return 0;
    case WM_COPY:
        e ? e->copy() : (t ? t->copy() : void());
        return 0;
    case WM_PASTE:
        e ? e->paste() : (t ? t->paste() : void());
        return 0;
    case WM_UNDO:
        e ? e->undo() : (t ? t->undo() : void());
        // Clipboard commands return 0, while undo returns TRUE; none of them reaches the base
        // handler.
        return TRUE;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- CStatic
BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, lpszText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CStatic::CreateWidget(QWidget* parent, DWORD style)
{
    auto* l = new QLabel(parent);
    // The low four style bits hold the static's type: SS_CENTER and SS_RIGHT set the horizontal
    // alignment, and anything else aligns left. SS_CENTERIMAGE centres the text vertically;
    // without it the text sits at the top.
    l->setAlignment(((style & 0xF) == SS_CENTER  ? Qt::AlignHCenter
                     : (style & 0xF) == SS_RIGHT ? Qt::AlignRight
                                                 : Qt::AlignLeft) |
                    ((style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
    // Word wrap is on for every type value except one.
    l->setWordWrap((style & 0xF) != 0xC);
    return l;
}

void CStatic::SetWindowText(LPCTSTR s)
{
    if (auto* l = qobject_cast<QLabel*>(m_pWidget))
        l->setText(Q(s));
}

CString CStatic::GetWindowText() const
{
    auto* l = qobject_cast<QLabel*>(m_pWidget);
    return l ? C(l->text()) : CString();
}

void CStatic::OnLButtonUp(UINT nFlags, CPoint point)
{
    // A click reaches the parent as STN_CLICKED only when the static has SS_NOTIFY.
    if (GetStyle() & SS_NOTIFY)
        NotifyParent(STN_CLICKED);
}

// ---- CComboBox
BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CComboBox::CreateWidget(QWidget* parent, DWORD style)
{
    auto* c = new QComboBox(parent);
    // The low two style bits pick the combo type; every type but CBS_DROPDOWNLIST gets an editable
    // field.
    c->setEditable((style & 0x3) != CBS_DROPDOWNLIST);
    // NoInsert keeps Enter in the editable field from adding the typed text as a new item.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(20);
    // activated fires only on a user's choice, not on setCurrentIndex, so SetCurSel and
    // SetWindowText send no CBN_SELCHANGE.
    QObject::connect(c, qOverload<int>(&QComboBox::activated), c, [c](int) { Notify(c, CBN_SELCHANGE); });
    if (c->isEditable())
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [c] { Notify(c, CBN_EDITCHANGE); });
    return c;
}

namespace {
QComboBox* Combo(QWidget* w) { return qobject_cast<QComboBox*>(w); }
} // namespace

// Appends by default. With CBS_SORT it inserts after the last item whose UTF-8 bytes compare less
// than or equal to the new string, so the order is by byte value, case-sensitive, and a duplicate
// lands after its equal. For items "apple" and "cherry", adding "banana" stops at 1. Returns the
// index used.
int CComboBox::AddString(LPCTSTR s)
{
    QComboBox* c = Combo(m_pWidget);
    if (!c)
        return CB_ERR;
    int at = c->count();
    if (GetStyle() & CBS_SORT) {
        const QByteArray key(s ? s : "");
        for (at = 0; at < c->count() && c->itemText(at).toUtf8() <= key; ++at) {
        }
    }
    QSignalBlocker block(c);
    // The current index is read before the insert because inserting into an empty combo makes the
    // new item current in Qt.
    const int cur = c->currentIndex();
    c->insertItem(at, Q(s));
    if (cur < 0)
        c->setCurrentIndex(-1); // adding items selects nothing, as with Windows
    return at;
}

int CComboBox::InsertString(int nIndex, LPCTSTR s)
{
    QComboBox* c = Combo(m_pWidget);
    // A negative index appends, and an index equal to the count appends too; anything larger is
    // refused.
    if (!c || nIndex > c->count())
        return CB_ERR;
    const int at = nIndex < 0 ? c->count() : nIndex;
    QSignalBlocker block(c);
    const int cur = c->currentIndex();
    c->insertItem(at, Q(s));
    if (cur < 0)
        c->setCurrentIndex(-1);
    return at;
}

int CComboBox::DeleteString(UINT nIndex)
{
    QComboBox* c = Combo(m_pWidget);
    // Returns the number of items left after the removal.
    if (!c || static_cast<int>(nIndex) >= c->count())
        return CB_ERR;
    QSignalBlocker block(c);
    c->removeItem(static_cast<int>(nIndex));
    return c->count();
}

void CComboBox::ResetContent()
{
    if (QComboBox* c = Combo(m_pWidget)) {
        QSignalBlocker block(c);
        c->clear();
    }
}

int CComboBox::GetCount() const { return Combo(m_pWidget) ? Combo(m_pWidget)->count() : CB_ERR; }
int CComboBox::GetCurSel() const { return Combo(m_pWidget) ? Combo(m_pWidget)->currentIndex() : CB_ERR; }

int CComboBox::SetCurSel(int n)
{
    QComboBox* c = Combo(m_pWidget);
    if (!c)
        return CB_ERR;
    QSignalBlocker block(c);
    // Any index out of range, including -1, clears the selection and an editable field's text, and
    // returns CB_ERR.
    if (n < 0 || n >= c->count()) {
        c->setCurrentIndex(-1);
        if (c->isEditable())
            c->setEditText(QString());
        return CB_ERR;
    }
    c->setCurrentIndex(n);
    return n;
}

// On success r holds the item text and its length is returned; out of range empties r and returns
// CB_ERR.
int CComboBox::GetLBText(int n, CString& r) const
{
    QComboBox* c = Combo(m_pWidget);
    if (!c || n < 0 || n >= c->count()) {
        r.Empty();
        return CB_ERR;
    }
    r = C(c->itemText(n));
    return r.GetLength();
}

CString CComboBox::GetLBText(int n) const
{
    CString s;
    GetLBText(n, s);
    return s;
}

int CComboBox::SetItemData(int n, DWORD_PTR d)
{
    QComboBox* c = Combo(m_pWidget);
    if (!c || n < 0 || n >= c->count())
        return CB_ERR;
    // Stored as a qulonglong in the item's user data role and read back by GetItemData; out of
    // range gives CB_ERR cast to DWORD_PTR.
    c->setItemData(n, QVariant::fromValue<qulonglong>(d));
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int n) const
{
    QComboBox* c = Combo(m_pWidget);
    if (!c || n < 0 || n >= c->count())
        return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(c->itemData(n).toULongLong());
}

int CComboBox::FindStringExact(int nStart, LPCTSTR s) const
{
    QComboBox* c = Combo(m_pWidget);
    if (!c)
        return CB_ERR;
    const QString q = Q(s);
    // With no items the loop below never runs, so there is no modulo by zero and CB_ERR is
    // returned.
    const int n = c->count();
    // searches after nStart, wrapping; case-insensitive as with Windows
    for (int k = 1; k <= n; ++k) {
        // Visits each index once, starting just after nStart and wrapping. With 4 items and nStart
        // 2 the order is 3, 0, 1, 2; nStart -1 starts at 0.
        const int i = (nStart + k + n) % n;
        if (c->itemText(i).compare(q, Qt::CaseInsensitive) == 0)
            return i;
    }
    return CB_ERR;
}

int CComboBox::SelectString(int nStartAfter, LPCTSTR s)
{
    QComboBox* c = Combo(m_pWidget);
    if (!c)
        return CB_ERR;
    const QString q = Q(s);
    // Uses the same wrapping order as FindStringExact, but a case-insensitive prefix match, so an
    // empty string matches the first item visited. The match is selected through SetCurSel, whose
    // result is returned.
    for (int k = 1; k <= c->count(); ++k) {
        const int i = (nStartAfter + k + c->count()) % c->count();
        if (c->itemText(i).startsWith(q, Qt::CaseInsensitive))
            return SetCurSel(i);
    }
    return CB_ERR;
}

void CComboBox::LimitText(int n)
{
    // Only an editable combo has a line edit to limit; zero or less becomes 32767.
    if (QComboBox* c = Combo(m_pWidget); c && c->lineEdit())
        c->lineEdit()->setMaxLength(n <= 0 ? 32767 : n);
}

LRESULT CComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Focus changes notify the parent and then still reach the base handler.
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS)
        NotifyParent(message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
    return CWnd::WindowProc(message, wParam, lParam);
}

void CComboBox::SetWindowText(LPCTSTR s)
{
    QComboBox* c = Combo(m_pWidget);
    if (!c)
        return;
    QSignalBlocker block(c);
    // An editable combo takes the text as typed. Otherwise the item with that exact text is
    // selected, and findText's -1 clears the selection when no item has it.
    if (c->isEditable())
        c->setEditText(Q(s));
    else
        c->setCurrentIndex(c->findText(Q(s)));
}

CString CComboBox::GetWindowText() const
{
    QComboBox* c = Combo(m_pWidget);
    return c ? C(c->currentText()) : CString();
}

// ---- CListBox
namespace {
QListWidget* List(QWidget* w) { return qobject_cast<QListWidget*>(w); }
} // namespace

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CListBox::CreateWidget(QWidget* parent, DWORD style)
{
    auto* l = new QListWidget(parent);
    // LBS_MULTIPLESEL is tested before LBS_EXTENDEDSEL, so it wins if both are set.
    // itemSelectionChanged also fires for program changes, which is why the methods below block
    // signals.
    l->setSelectionMode((style & LBS_MULTIPLESEL)   ? QAbstractItemView::MultiSelection
                        : (style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                    : QAbstractItemView::SingleSelection);
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [l] { Notify(l, LBN_SELCHANGE); });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l] { Notify(l, LBN_DBLCLK); });
    return l;
}

int CListBox::AddString(LPCTSTR s)
{
    QListWidget* l = List(m_pWidget);
    if (!l)
        return LB_ERR;
    int at = l->count();
    // Same byte-order sorted insert as CComboBox::AddString: after the last item that compares
    // less than or equal to the new string.
    if (GetStyle() & LBS_SORT) {
        const QByteArray key(s ? s : "");
        for (at = 0; at < l->count() && l->item(at)->text().toUtf8() <= key; ++at) {
        }
    }
    QSignalBlocker block(l);
    l->insertItem(at, Q(s));
    return at;
}

int CListBox::InsertString(int n, LPCTSTR s)
{
    QListWidget* l = List(m_pWidget);
    // A negative index appends, as does an index equal to the count; larger indices are refused.
    if (!l || n > l->count())
        return LB_ERR;
    const int at = n < 0 ? l->count() : n;
    QSignalBlocker block(l);
    l->insertItem(at, Q(s));
    return at;
}

int CListBox::DeleteString(UINT n)
{
    QListWidget* l = List(m_pWidget);
    if (!l || static_cast<int>(n) >= l->count())
        return LB_ERR;
    QSignalBlocker block(l);
    // takeItem only detaches the item from the list, so it is deleted here. The remaining count is
    // returned.
    delete l->takeItem(static_cast<int>(n));
    return l->count();
}

void CListBox::ResetContent()
{
    if (QListWidget* l = List(m_pWidget)) {
        QSignalBlocker block(l);
        l->clear();
    }
}

int CListBox::GetCount() const { return List(m_pWidget) ? List(m_pWidget)->count() : LB_ERR; }

int CListBox::GetCurSel() const
{
    QListWidget* l = List(m_pWidget);
    if (!l)
        return LB_ERR;
    // With single selection the selected row is reported, or LB_ERR when none is selected. The
    // other modes report the current (focus) row, which is -1 when there is none.
    if (l->selectionMode() == QAbstractItemView::SingleSelection) {
        const auto sel = l->selectedItems();
        return sel.isEmpty() ? LB_ERR : l->row(sel.front());
    }
    return l->currentRow();
}

int CListBox::SetCurSel(int n)
{
    QListWidget* l = List(m_pWidget);
    if (!l)
        return LB_ERR;
    QSignalBlocker block(l);
    // -1 clears the selection and counts as success (0); any other out-of-range index clears it
    // too but returns LB_ERR.
    if (n < 0 || n >= l->count()) {
        l->clearSelection();
        l->setCurrentRow(-1);
        return n == -1 ? 0 : LB_ERR;
    }
    // ClearAndSelect leaves this row as the only selected one, even in the multiple-selection
    // modes.
    l->setCurrentRow(n, QItemSelectionModel::ClearAndSelect);
    l->scrollToItem(l->item(n));
    return n;
}

int CListBox::GetText(int n, CString& r) const
{
    QListWidget* l = List(m_pWidget);
    if (!l || n < 0 || n >= l->count()) {
        r.Empty();
        return LB_ERR;
    }
    r = C(l->item(n)->text());
    return r.GetLength();
}

CString CListBox::GetText(int n) const
{
    CString s;
    GetText(n, s);
    return s;
}

int CListBox::SetItemData(int n, DWORD_PTR d)
{
    QListWidget* l = List(m_pWidget);
    if (!l || n < 0 || n >= l->count())
        return LB_ERR;
    l->item(n)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(d));
    return 0;
}

DWORD_PTR CListBox::GetItemData(int n) const
{
    QListWidget* l = List(m_pWidget);
    if (!l || n < 0 || n >= l->count())
        return static_cast<DWORD_PTR>(LB_ERR);
    return static_cast<DWORD_PTR>(l->item(n)->data(Qt::UserRole).toULongLong());
}

int CListBox::GetSel(int n) const
{
    QListWidget* l = List(m_pWidget);
    if (!l || n < 0 || n >= l->count())
        return LB_ERR;
    return l->item(n)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int n, BOOL b)
{
    QListWidget* l = List(m_pWidget);
    if (!l)
        return LB_ERR;
    QSignalBlocker block(l);
    // -1 applies the state to every item.
    if (n == -1) {
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(b);
        return 0;
    }
    if (n < 0 || n >= l->count())
        return LB_ERR;
    l->item(n)->setSelected(b);
    return 0;
}

int CListBox::GetSelCount() const
{
    QListWidget* l = List(m_pWidget);
    return l ? static_cast<int>(l->selectedItems().size()) : LB_ERR;
}

int CListBox::GetSelItems(int nMax, int* rg) const
{
    QListWidget* l = List(m_pWidget);
    if (!l || !rg)
        return LB_ERR;
    int k = 0;
    // Writes at most nMax selected indices in ascending order and returns how many were written;
    // an nMax of zero or less writes none.
    for (int i = 0; i < l->count() && k < nMax; ++i)
        if (l->item(i)->isSelected())
            rg[k++] = i;
    return k;
}

int CListBox::FindStringExact(int nStart, LPCTSTR s) const
{
    QListWidget* l = List(m_pWidget);
    // Same wrapping, case-insensitive whole-string search as CComboBox::FindStringExact.
    if (!l || l->count() == 0)
        return LB_ERR;
    const QString q = Q(s);
    const int n = l->count();
    for (int k = 1; k <= n; ++k) {
        const int i = (nStart + k + n) % n;
        if (l->item(i)->text().compare(q, Qt::CaseInsensitive) == 0)
            return i;
    }
    return LB_ERR;
}

int CListBox::SetItemHeight(int, UINT cy)
{
    if (QListWidget* l = List(m_pWidget))
        l->setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; }").arg(cy));
    return 0;
}

// ---- CListCtrl
namespace {
QTreeWidget* Tree(QWidget* w) { return qobject_cast<QTreeWidget*>(w); }
} // namespace

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CListCtrl::CreateWidget(QWidget* parent, DWORD style)
{
    // A flat QTreeWidget serves as the report list. It starts with no columns and single,
    // whole-row selection. Clicks, double clicks, right clicks and heading clicks go to the parent
    // as NMITEMACTIVATE records with the row and column. A change of current row sends
    // LVN_ITEMCHANGED unless m_bSilent is set.
    auto* t = new QTreeWidget(parent);
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setColumnCount(0);
    t->setHeaderLabels({});
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    // Builds a zeroed NMITEMACTIVATE with the row's top-level index (-1 for none) and the column,
    // and passes its header to NotifyParentNm with the code.
    auto send = [t](UINT code, QTreeWidgetItem* it, int col) {
        CWnd* self = CWnd::FromWidget(t);
        if (!self)
            return;
        NMITEMACTIVATE nm{};
        nm.iItem = it ? t->indexOfTopLevelItem(it) : -1;
        nm.iSubItem = col;
        self->NotifyParentNm(code, &nm.hdr);
    };
    QObject::connect(t, &QTreeWidget::itemClicked, t,
                     [send](QTreeWidgetItem* it, int col) { send(NM_CLICK, it, col); });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t,
                     [send](QTreeWidgetItem* it, int col) { send(NM_DBLCLK, it, col); });
    QObject::connect(t, &QTreeWidget::customContextMenuRequested, t,
                     [t, send](const QPoint& p) { send(NM_RCLICK, t->itemAt(p), t->columnAt(p.x())); });
    // a click on a column's heading (sorting by it is the owner's business)
    t->header()->setSectionsClickable(true);
    QObject::connect(t->header(), &QHeaderView::sectionClicked, t,
                     [send](int col) { send(LVN_COLUMNCLICK, nullptr, col); });
    // Program changes set m_bSilent around themselves, so this check keeps them from sending
    // LVN_ITEMCHANGED.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [t, send](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        if (auto* self = dynamic_cast<CListCtrl*>(CWnd::FromWidget(t))) {
            if (!self->m_bSilent)
                send(LVN_ITEMCHANGED, cur, 0);
        }
    });
    return t;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dw)
{
    // Stores the new flags and returns the old ones. Full-row select switches between row and cell
    // selection. Check boxes give an unchecked box in column 0 to every existing row that has no
    // check state yet.
    const DWORD old = m_dwExStyle;
    m_dwExStyle = dw;
    if (QTreeWidget* t = Tree(m_pWidget)) {
        t->setSelectionBehavior((dw & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                            : QAbstractItemView::SelectItems);
        if (dw & LVS_EX_CHECKBOXES)
            for (int i = 0; i < t->topLevelItemCount(); ++i)
                if (t->topLevelItem(i)->data(0, Qt::CheckStateRole).isNull())
                    t->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    }
    return old;
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR heading, int nFormat, int nWidth, int)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t)
        return -1;
    const int n = t->columnCount();
    // An index below zero or past the last column appends the column.
    const int at = (nCol < 0 || nCol > n) ? n : nCol;
    QTreeWidgetItem* h = t->headerItem();
    t->setColumnCount(n + 1);
    // Shifts headings, heading alignments and each row's text one column right, working from the
    // new last column down to the insert point so each copy reads a cell not yet overwritten. With
    // columns A, B, C and an insert at 1, column 3 gets C and column 2 gets B, then column 1 takes
    // the new heading.
    for (int c = n; c > at; --c) {
        h->setText(c, h->text(c - 1));
        h->setData(c, Qt::TextAlignmentRole, h->data(c - 1, Qt::TextAlignmentRole));
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            t->topLevelItem(i)->setText(c, t->topLevelItem(i)->text(c - 1));
    }
    h->setText(at, Q(heading));
    // LVCFMT_RIGHT and LVCFMT_CENTER map to their alignments and any other format aligns left. The
    // alignment is kept on the header item so InsertItem can copy it to new rows.
    const Qt::Alignment a = nFormat == LVCFMT_RIGHT    ? Qt::AlignRight
                            : nFormat == LVCFMT_CENTER ? Qt::AlignHCenter
                                                       : Qt::AlignLeft;
    h->setData(at, Qt::TextAlignmentRole, static_cast<int>(a | Qt::AlignVCenter));
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        t->topLevelItem(i)->setText(at, QString());
        t->topLevelItem(i)->setTextAlignment(at, a | Qt::AlignVCenter);
    }
    // A negative width leaves the column at Qt's default width.
    if (nWidth >= 0)
        t->setColumnWidth(at, nWidth);
    return at;
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t || nCol < 0 || nCol >= t->columnCount())
        return FALSE;
    const int n = t->columnCount();
    QTreeWidgetItem* h = t->headerItem();
    // Shifts headings and row text one column left over the deleted one, then drops the last
    // column.
    for (int c = nCol; c + 1 < n; ++c) {
        h->setText(c, h->text(c + 1));
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            t->topLevelItem(i)->setText(c, t->topLevelItem(i)->text(c + 1));
    }
    t->setColumnCount(n - 1);
    return TRUE;
}

int CListCtrl::GetColumnCount() const { return Tree(m_pWidget) ? Tree(m_pWidget)->columnCount() : 0; }
int CListCtrl::GetColumnWidth(int c) const { return Tree(m_pWidget) ? Tree(m_pWidget)->columnWidth(c) : 0; }

BOOL CListCtrl::SetColumnWidth(int c, int cx)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t || c < 0 || c >= t->columnCount())
        return FALSE;
    t->setColumnWidth(c, cx);
    return TRUE;
}

// An index below zero or past the end appends. Each cell takes the alignment stored on its
// column's header, and rows get an unchecked box when LVS_EX_CHECKBOXES is set. m_bSilent covers
// the insert, so a current-row change it causes sends no LVN_ITEMCHANGED. Returns the row index.
int CListCtrl::InsertItem(int nItem, LPCTSTR s)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t)
        return -1;
    const int n = t->topLevelItemCount();
    const int at = (nItem < 0 || nItem > n) ? n : nItem;
    auto* it = new QTreeWidgetItem;
    it->setText(0, Q(s));
    for (int c = 0; c < t->columnCount(); ++c)
        it->setTextAlignment(c, Qt::Alignment(t->headerItem()->data(c, Qt::TextAlignmentRole).toInt()));
    if (m_dwExStyle & LVS_EX_CHECKBOXES)
        it->setCheckState(0, Qt::Unchecked);
    m_bSilent = true;
    t->insertTopLevelItem(at, it);
    m_bSilent = false;
    return at;
}

BOOL CListCtrl::SetItemText(int nItem, int nSub, LPCTSTR s)
{
    QTreeWidget* t = Tree(m_pWidget);
    // max(1, ...) lets column 0 be written even before any column is inserted.
    if (!t || nItem < 0 || nItem >= t->topLevelItemCount() || nSub < 0 || nSub >= std::max(1, t->columnCount()))
        return FALSE;
    t->topLevelItem(nItem)->setText(nSub, Q(s));
    return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSub) const
{
    QTreeWidget* t = Tree(m_pWidget);
    // A column past the last returns an empty string, because the item has no data there.
    if (!t || nItem < 0 || nItem >= t->topLevelItemCount() || nSub < 0)
        return CString();
    return C(t->topLevelItem(nItem)->text(nSub));
}

BOOL CListCtrl::DeleteAllItems()
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t)
        return FALSE;
    // Silenced so clearing the current row sends no LVN_ITEMCHANGED.
    m_bSilent = true;
    t->clear();
    m_bSilent = false;
    return TRUE;
}

int CListCtrl::GetItemCount() const { return Tree(m_pWidget) ? Tree(m_pWidget)->topLevelItemCount() : 0; }

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR d)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t || nItem < 0 || nItem >= t->topLevelItemCount())
        return FALSE;
    t->topLevelItem(nItem)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(d));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t || nItem < 0 || nItem >= t->topLevelItemCount())
        return 0;
    return static_cast<DWORD_PTR>(t->topLevelItem(nItem)->data(0, Qt::UserRole).toULongLong());
}

int CListCtrl::GetNextItem(int nItem, UINT nFlags) const
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t)
        return -1;
    // Searches from the row after nItem, so -1 starts at row 0. Only the LVNI_SELECTED flag is
    // tested; without it the next row of any kind is returned.
    for (int i = nItem + 1; i < t->topLevelItemCount(); ++i)
        if (!(nFlags & LVNI_SELECTED) || t->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t || nItem < 0 || nItem >= t->topLevelItemCount())
        return FALSE;
    // Silenced so that moving the focus here sends no LVN_ITEMCHANGED. Selection follows
    // LVIS_SELECTED in the mask, and focus is set only when LVIS_FOCUSED is both masked and
    // requested; NoUpdate moves the current row without changing the selection.
    m_bSilent = true;
    QTreeWidgetItem* it = t->topLevelItem(nItem);
    if (nMask & LVIS_SELECTED)
        it->setSelected((nState & LVIS_SELECTED) != 0);
    if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED))
        t->setCurrentItem(it, 0, QItemSelectionModel::NoUpdate);
    m_bSilent = false;
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t || nItem < 0 || nItem >= t->topLevelItemCount())
        return 0;
    // The state is read from the widget each time: selected and current row, then cut down to the
    // bits in nMask.
    UINT s = 0;
    if (t->topLevelItem(nItem)->isSelected())
        s |= LVIS_SELECTED;
    if (t->currentItem() == t->topLevelItem(nItem))
        s |= LVIS_FOCUSED;
    return s & nMask;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t || nItem < 0 || nItem >= t->topLevelItemCount())
        return FALSE;
    t->scrollToItem(t->topLevelItem(nItem));
    return TRUE;
}

BOOL CListCtrl::GetCheck(int nItem) const
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t || nItem < 0 || nItem >= t->topLevelItemCount())
        return FALSE;
    // Only Qt::Checked counts as checked; a partly checked box reads FALSE.
    return t->topLevelItem(nItem)->checkState(0) == Qt::Checked;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL f)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t || nItem < 0 || nItem >= t->topLevelItemCount())
        return FALSE;
    // This also gives a row a check box when LVS_EX_CHECKBOXES is not set.
    t->topLevelItem(nItem)->setCheckState(0, f ? Qt::Checked : Qt::Unchecked);
    return TRUE;
}

// ---- CTreeCtrl
namespace {
// A tree handle is the QTreeWidgetItem pointer itself, so it stays valid only while that item
// exists; DeleteAllItems ends every handle. A zero handle means no item.
QTreeWidgetItem* TreeItem(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
HTREEITEM TreeHandle(QTreeWidgetItem* it) { return reinterpret_cast<HTREEITEM>(it); }
} // namespace

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CTreeCtrl::CreateWidget(QWidget* parent, DWORD)
{
    auto* t = new QTreeWidget(parent);
    // A tree with one column and no header. Current-item changes send TVN_SELCHANGED and double
    // clicks send NM_DBLCLK, both only while m_bSilent is clear.
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    auto send = [t](UINT code) {
        if (auto* self = dynamic_cast<CTreeCtrl*>(CWnd::FromWidget(t)); self && !self->m_bSilent)
            self->NotifyParentNm(code);
    };
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [send] { send(TVN_SELCHANGED); });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [send] { send(NM_DBLCLK); });
    return t;
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR s, HTREEITEM hParent)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t)
        return 0;
    m_bSilent = true;
    // With no parent the item is appended at the top level; otherwise it becomes the last child of
    // hParent. m_bSilent covers the insertion so any current-item change it causes sends no
    // TVN_SELCHANGED.
    auto* it = hParent ? new QTreeWidgetItem(TreeItem(hParent)) : new QTreeWidgetItem(t);
    it->setText(0, Q(s));
    m_bSilent = false;
    return TreeHandle(it);
}

BOOL CTreeCtrl::DeleteAllItems()
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t)
        return FALSE;
    m_bSilent = true;
    t->clear();
    m_bSilent = false;
    return TRUE;
}

int CTreeCtrl::GetCount() const
{
    QTreeWidget* t = Tree(m_pWidget);
    int n = 0;
    // The iterator visits items at every depth, collapsed ones included, so this is the total
    // number of items, not the number of top-level ones.
    if (t)
        for (QTreeWidgetItemIterator it(t); *it; ++it)
            ++n;
    return n;
}

CString CTreeCtrl::GetItemText(HTREEITEM h) const { return h ? C(TreeItem(h)->text(0)) : CString(); }

BOOL CTreeCtrl::SetItemData(HTREEITEM h, DWORD_PTR d)
{
    if (!h)
        return FALSE;
    TreeItem(h)->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(d));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM h) const
{
    // Reads back the value SetItemData stored in the user role of column 0; a null handle gives 0.
    return h ? static_cast<DWORD_PTR>(TreeItem(h)->data(0, Qt::UserRole).toULongLong()) : 0;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    QTreeWidget* t = Tree(m_pWidget);
    return t ? TreeHandle(t->currentItem()) : 0;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM h)
{
    QTreeWidget* t = Tree(m_pWidget);
    if (!t)
        return FALSE;
    // the program's own choice notifies as the user's does, so the owner fills what depends on it
    t->setCurrentItem(h ? TreeItem(h) : nullptr);
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM h, UINT nCode)
{
    if (!h)
        return FALSE;
    // TVE_EXPAND expands the item; any other code collapses it.
    TreeItem(h)->setExpanded(nCode == TVE_EXPAND);
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    QTreeWidget* t = Tree(m_pWidget);
    return t && t->topLevelItemCount() ? TreeHandle(t->topLevelItem(0)) : 0;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM h) const
{
    return h && TreeItem(h)->childCount() ? TreeHandle(TreeItem(h)->child(0)) : 0;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM h) const
{
    if (!h)
        return 0;
    QTreeWidgetItem* it = TreeItem(h);
    QTreeWidgetItem* parent = it->parent();
    // A child's next sibling comes from its parent; a top-level item's comes from the tree widget.
    // The last item at its level gets 0.
    if (parent) {
        const int i = parent->indexOfChild(it);
        return i + 1 < parent->childCount() ? TreeHandle(parent->child(i + 1)) : 0;
    }
    QTreeWidget* t = it->treeWidget();
    const int i = t ? t->indexOfTopLevelItem(it) : -1;
    return t && i >= 0 && i + 1 < t->topLevelItemCount() ? TreeHandle(t->topLevelItem(i + 1)) : 0;
}

namespace {
std::map<std::string, std::unique_ptr<CWnd> (*)()>& ControlClasses()
{
    // The map is built on first call, so RegisterControlClass works even when called from another
    // file's static initializer.
    static std::map<std::string, std::unique_ptr<CWnd> (*)()> classes;
    return classes;
}
} // namespace

// Registering a name again replaces the earlier factory.
void RegisterControlClass(const std::string& name, std::unique_ptr<CWnd> (*make)()) { ControlClasses()[name] = make; }

std::unique_ptr<CWnd> CreateControlByClass(const char* cls, DWORD& style)
{
    // A null class name becomes an empty string, which matches no built-in name.
    const std::string c = cls ? cls : "";
    // The registry is searched first, so a registered name takes precedence over a built-in one of
    // the same spelling.
    if (auto it = ControlClasses().find(c); it != ControlClasses().end())
        return it->second();
    if (c == "button")
        return std::make_unique<CButton>();
    // Some names also rewrite the button type bits in the caller's style, which is why it is
    // passed by reference. "defbutton" ORs in BS_DEFPUSHBUTTON without clearing the type bits,
    // while "check", "radio" and "group" replace them.
    if (c == "defbutton") {
        style |= BS_DEFPUSHBUTTON;
        return std::make_unique<CButton>();
    }
    if (c == "check") {
        style = (style & ~BS_TYPEMASK) | BS_AUTOCHECKBOX;
        return std::make_unique<CButton>();
    }
    if (c == "radio") {
        style = (style & ~BS_TYPEMASK) | BS_AUTORADIOBUTTON;
        return std::make_unique<CButton>();
    }
    if (c == "group") {
        style = (style & ~BS_TYPEMASK) | BS_GROUPBOX;
        return std::make_unique<CButton>();
    }
    if (c == "edit")
        return std::make_unique<CEdit>();
    if (c == "static")
        return std::make_unique<CStatic>();
    if (c == "combo")
        return std::make_unique<CComboBox>();
    if (c == "list")
        return std::make_unique<CListBox>();
    if (c == "listctrl")
        return std::make_unique<CListCtrl>();
    if (c == "spin")
        return std::make_unique<CSpinButtonCtrl>();
    if (c == "tab")
        return std::make_unique<CTabCtrl>();
    if (c == "tree")
        return std::make_unique<CTreeCtrl>();
    if (c == "datetime")
        return std::make_unique<CDateTimeCtrl>();
    // a plain window the dialog's class fills in (grids, swatches)
    return std::make_unique<CWnd>();
}

// ---- CSpinButtonCtrl
BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CSpinButtonCtrl::CreateWidget(QWidget* parent, DWORD style)
{
    // Two CSpinArrow buttons in a box layout with no margins or spacing. A vertical spin stacks up
    // over down; UDS_HORZ puts left before right. Auto-repeat makes a held arrow keep stepping.
    auto* w = new QWidget(parent);
    const bool bHorz = style & UDS_HORZ;
    QBoxLayout* lay = bHorz ? static_cast<QBoxLayout*>(new QHBoxLayout(w)) : new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* up = new CSpinArrow(w, bHorz ? Qt::LeftArrow : Qt::UpArrow);
    auto* down = new CSpinArrow(w, bHorz ? Qt::RightArrow : Qt::DownArrow);
    up->setAutoRepeat(true);
    down->setAutoRepeat(true);
    if (bHorz) {
        lay->addWidget(up);
        lay->addWidget(down);
    } else {
        lay->addWidget(up);
        lay->addWidget(down);
    }
    // Up adds one on a vertical spin, but the left arrow of a horizontal spin subtracts one, so it
    // moves toward the lower end.
    const int upDelta = bHorz ? -1 : 1;
    QObject::connect(up, &QToolButton::clicked, w, [w, upDelta] {
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(CWnd::FromWidget(w)))
            s->Step(upDelta);
    });
    QObject::connect(down, &QToolButton::clicked, w, [w, upDelta] {
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(CWnd::FromWidget(w)))
            s->Step(-upDelta);
    });
    return w;
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper)
{
    m_nLower = nLower;
    m_nUpper = nUpper;
    // Re-applies the current position, which clamps it into the new range and rewrites the buddy's
    // text.
    SetPos(m_nPos);
}

int CSpinButtonCtrl::SetPos(int nPos)
{
    const int old = m_nPos;
    // The bounds are ordered first, so an upside-down range clamps too: with a range of 10 down to
    // 0, SetPos(15) stores 10. The buddy's text shows the new value only with UDS_SETBUDDYINT. The
    // previous position is returned, not the new one.
    const int lo = std::min(m_nLower, m_nUpper), hi = std::max(m_nLower, m_nUpper);
    m_nPos = std::clamp(nPos, lo, hi);
    if (CWnd* b = GetBuddy(); b && (GetStyle() & UDS_SETBUDDYINT)) {
        CString s;
        s.Format("%d", m_nPos);
        b->SetWindowText(s);
    }
    return old;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy)
{
    CWnd* old = GetBuddy();
    // The buddy is kept as a handle rather than a pointer.
    m_hBuddy = pWndBuddy ? pWndBuddy->GetSafeHwnd() : 0;
    return old;
}

void CSpinButtonCtrl::Step(int nDelta)
{
    // a range given upside down steps the other way, as with the common control
    const int delta = m_nLower <= m_nUpper ? nDelta : -nDelta;
    // The owner gets UDN_DELTAPOS with the current position and the proposed delta. A non-zero
    // reply cancels the step, and the owner may change nm.iDelta, which is the delta actually
    // applied below.
    NMUPDOWN nm{};
    nm.iPos = m_nPos;
    nm.iDelta = delta;
    const HWND self = GetSafeHwnd();
    LRESULT refused = 0;
    if (CWnd* owner = GetOwner()) {
        nm.hdr = NMHDR{self, m_nID, UDN_DELTAPOS};
        refused = owner->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&nm));
    }
    // If the owner's handler destroyed this control, its handle no longer maps to this object, so
    // the step stops without touching members.
    if (refused || CWnd::FromHandle(self) != this)
        return;
    const int lo = std::min(m_nLower, m_nUpper), hi = std::max(m_nLower, m_nUpper);
    int pos = m_nPos + nm.iDelta;
    // A step past an end wraps to the other end with UDS_WRAP and stops at the end without it:
    // with a range of 0..10 at 10, a step of +1 gives 11, which becomes 0 with wrapping or stays
    // 10 without.
    if (pos > hi)
        pos = (GetStyle() & UDS_WRAP) ? lo : hi;
    if (pos < lo)
        pos = (GetStyle() & UDS_WRAP) ? hi : lo;
    SetPos(pos);
    // The owner then gets a scroll message whose high word carries the new position, cut to 16
    // bits.
    if (CWnd* owner = GetOwner())
        owner->SendMessage(m_dwStyle & UDS_HORZ ? WM_HSCROLL : WM_VSCROLL,
                           MAKELONG(4 /* SB_THUMBPOSITION */, static_cast<WORD>(pos)), static_cast<LPARAM>(self));
}

// ---- CTabCtrl
namespace {
QTabBar* Tabs(QWidget* w) { return qobject_cast<QTabBar*>(w); }
} // namespace

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CTabCtrl::CreateWidget(QWidget* parent, DWORD)
{
    // A QTabBar stands in for the tab control. A right click sends NM_RCLICK, and a change of
    // current tab sends TCN_SELCHANGE while the "bvSilent" property is false.
    auto* t = new QTabBar(parent);
    t->setExpanding(false);
    t->setDrawBase(true);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    // the program's own changes are made silent below, so only the user's reach the owner
    QObject::connect(t, &QTabBar::currentChanged, t, [t](int) {
        auto* self = dynamic_cast<CTabCtrl*>(CWnd::FromWidget(t));
        if (self && !t->property("bvSilent").toBool())
            self->NotifyParentNm(TCN_SELCHANGE);
    });
    QObject::connect(t, &QTabBar::customContextMenuRequested, t, [t](const QPoint&) {
        if (CWnd* self = CWnd::FromWidget(t))
            self->NotifyParentNm(NM_RCLICK);
    });
    return t;
}

int CTabCtrl::InsertItem(int nItem, LPCTSTR s, LPARAM lParam)
{
    QTabBar* t = Tabs(m_pWidget);
    if (!t)
        return -1;
    // Inserting into an empty bar makes the new tab current and emits currentChanged, so the
    // property is set around the insert to keep that quiet. A negative index appends, and an index
    // past the end is capped at the count.
    t->setProperty("bvSilent", true);
    const int at = t->insertTab(nItem < 0 ? t->count() : std::min(nItem, t->count()), Q(s));
    t->setTabData(at, QVariant::fromValue<qlonglong>(lParam));
    t->setProperty("bvSilent", false);
    return at;
}

BOOL CTabCtrl::DeleteAllItems()
{
    QTabBar* t = Tabs(m_pWidget);
    if (!t)
        return FALSE;
    // Each removal can move the current tab; all of them are silenced.
    t->setProperty("bvSilent", true);
    while (t->count())
        t->removeTab(0);
    t->setProperty("bvSilent", false);
    return TRUE;
}

int CTabCtrl::GetItemCount() const { return Tabs(m_pWidget) ? Tabs(m_pWidget)->count() : 0; }
int CTabCtrl::GetCurSel() const { return Tabs(m_pWidget) ? Tabs(m_pWidget)->currentIndex() : -1; }

int CTabCtrl::SetCurSel(int n)
{
    QTabBar* t = Tabs(m_pWidget);
    if (!t || n < 0 || n >= t->count())
        return -1;
    // Returns the previous index; an index out of range changes nothing and returns -1.
    const int old = t->currentIndex();
    t->setProperty("bvSilent", true);
    t->setCurrentIndex(n);
    t->setProperty("bvSilent", false);
    return old;
}

CString CTabCtrl::GetItemText(int n) const
{
    QTabBar* t = Tabs(m_pWidget);
    return t && n >= 0 && n < t->count() ? C(t->tabText(n)) : CString();
}

BOOL CTabCtrl::SetItemText(int n, LPCTSTR s)
{
    QTabBar* t = Tabs(m_pWidget);
    if (!t || n < 0 || n >= t->count())
        return FALSE;
    t->setTabText(n, Q(s));
    return TRUE;
}

LPARAM CTabCtrl::GetItemData(int n) const
{
    QTabBar* t = Tabs(m_pWidget);
    return t && n >= 0 && n < t->count() ? static_cast<LPARAM>(t->tabData(n).toLongLong()) : 0;
}

BOOL CTabCtrl::GetItem(int n, TCITEM* p) const
{
    QTabBar* t = Tabs(m_pWidget);
    if (!p || !t || n < 0 || n >= t->count())
        return FALSE;
    // Fills only the fields named in mask. Text is copied only when a buffer is given with room
    // for at least the terminator.
    if (p->mask & TCIF_PARAM)
        p->lParam = GetItemData(n);
    if ((p->mask & TCIF_TEXT) && p->pszText && p->cchTextMax > 0) {
        const CString s = GetItemText(n);
        // cut to the caller's buffer, always terminated
        const int len = std::min(s.GetLength(), p->cchTextMax - 1);
        std::memcpy(p->pszText, s.c_str(), static_cast<std::size_t>(len));
        p->pszText[len] = '\0';
    }
    return TRUE;
}

BOOL CTabCtrl::GetItemRect(int n, LPRECT r) const
{
    QTabBar* t = Tabs(m_pWidget);
    if (!r || !t || n < 0 || n >= t->count())
        return FALSE;
    // The right and bottom edges are computed as left plus width and top plus height, so they lie
    // one past the tab, as RECT expects; QRect's own right() would be one less. QRect(0, 0, 80,
    // 24) becomes {0, 0, 80, 24}.
    const QRect q = t->tabRect(n);
    *r = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
    return TRUE;
}

int CTabCtrl::HitTest(POINT pt) const
{
    QTabBar* t = Tabs(m_pWidget);
    // Returns the index of the tab under the point, or -1 when no tab is there.
    return t ? t->tabAt(QPoint(pt.x, pt.y)) : -1;
}

// ---- CDateTimeCtrl
BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

QWidget* CDateTimeCtrl::CreateWidget(QWidget* parent, DWORD)
{
    // A date-only editor with a calendar popup and a year-month-day format. dateChanged fires for
    // user and program changes alike, so SetTime blocks signals to keep DTN_DATETIMECHANGE for the
    // user's edits.
    auto* w = new QDateEdit(parent);
    w->setCalendarPopup(true);
    w->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // as the platform's picker: the arrows step the field under the caret round its range (the day
    // within its month, the month within its year) instead of stopping at an end of it
    w->setWrapping(true);
    QObject::connect(w, &QDateEdit::dateChanged, w, [w] {
        if (auto* c = dynamic_cast<CDateTimeCtrl*>(CWnd::FromWidget(w)))
            c->NotifyParentNm(DTN_DATETIMECHANGE);
    });
    return w;
}

BOOL CDateTimeCtrl::GetTime(time_t& t) const
{
    auto* w = qobject_cast<QDateEdit*>(GetWidget());
    if (!w)
        return FALSE;
    // The date becomes local midnight. A year Y gives tm_year Y − 1900, months 1–12 become 0–11,
    // the zero-initialised tm leaves the time at 00:00:00, and tm_isdst -1 lets mktime decide
    // whether daylight saving applies.
    const QDate d = w->date();
    std::tm tm{};
    tm.tm_year = d.year() - 1900;
    tm.tm_mon = d.month() - 1;
    tm.tm_mday = d.day();
    tm.tm_isdst = -1;
    t = std::mktime(&tm);
    return TRUE;
}

BOOL CDateTimeCtrl::SetTime(time_t t)
{
    auto* w = qobject_cast<QDateEdit*>(GetWidget());
    if (!w)
        return FALSE;
    std::tm tm{};
    // Converts to the local calendar date and keeps only year, month and day, so the time of day
    // is dropped.
    localtime_r(&t, &tm);
    const QSignalBlocker quiet(w);
    w->setDate(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    return TRUE;
}
