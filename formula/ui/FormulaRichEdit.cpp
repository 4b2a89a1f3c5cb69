/*
 * Implements the formula source edit. SetText marks text set by the program as unmodified and
 * drops the saved selection. On focus loss, WindowProc records the selection, and InsertText then
 * puts text over that saved range, or at the end when none is saved, with the caret left inside a
 * call's parenthesis. The right-click menu is registered once, and its commands become the edit's
 * own cut, copy, paste and undo messages. Every position is counted in UTF-16 units through
 * EditTextLength.
 */
#include "formula/ui/FormulaRichEdit.h"

#include "platform/core/Codec.h"
#include "platform/core/Resource.h"
#include "platform/ui/Menu.h"

#include <QPlainTextEdit>

// Each UTF-8 sequence counts one unit, and a 4-byte one counts two: "a中😀" has sequences of 1, 3
// and 4 bytes, giving 1+1+2 = 4.
int EditTextLength(const std::string& utf8)
{
    int n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t len = Utf8SeqLen(utf8, i);
        n += len == 4 ? 2 : 1; // a character beyond the basic plane takes two units
        // When Utf8SeqLen gives 0, the byte is still counted as one unit and skipped, so the loop
        // always advances.
        i += len ? len : 1;
    }
    return n;
}

void RegisterFormulaTextMenu()
{
    // The menu resource is registered once per run; later calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterMenuResource(IDR_FORMULA_TEXT_MENU, {{0, MF_POPUP, 0, "编辑"},
                                                 {1, MF_STRING, ID_EDIT_CUT, "剪切(&T)"},
                                                 {1, MF_STRING, ID_EDIT_COPY, "复制(&C)"},
                                                 {1, MF_STRING, ID_EDIT_PASTE, "粘贴(&P)"},
                                                 {1, MF_STRING, ID_EDIT_UNDO, "撤消(&U)"}});
}

void CFormulaRichEdit::SetText(const std::string& utf8)
{
    // m_bSetting makes OnTextChanged ignore the change notification raised while the program sets
    // the text.
    m_bSetting = true;
    SetWindowText(utf8.c_str());
    m_bSetting = false;
    m_bModified = false;
    // -1 means no saved selection, so the next InsertText appends at the end.
    m_nSavedStart = m_nSavedEnd = -1;
}

void CFormulaRichEdit::InsertText(const char* text, BOOL)
{
    const std::string s = text ? text : "";
    SetFocus();
    // The saved range comes from the last focus loss or insertion and may cover a selection, which
    // the inserted text replaces.
    int start = m_nSavedStart, end = m_nSavedEnd;
    if (start < 0) {
        start = end = EditTextLength(GetWindowText().str());
    }
    SetSel(start, end);
    ReplaceSel(s.c_str(), TRUE);
    int caret = start + EditTextLength(s);
    const std::size_t paren = s.find('(');
    // For "MA(X,N)" inserted at 10, the '(' is at 2, so the caret goes to 10+2+1 = 13, just after
    // it; a '(' that ends the text leaves the caret after the whole text.
    if (paren != std::string::npos && paren + 1 < s.size())
        caret = start + EditTextLength(s.substr(0, paren)) + 1;
    SetSel(caret, caret);
    // the next insertion goes where this one left the caret
    m_nSavedStart = m_nSavedEnd = caret;
}

void CFormulaRichEdit::ShowContextMenu(CPoint pt)
{
    RegisterFormulaTextMenu();
    CMenu menu;
    if (!menu.LoadMenu(IDR_FORMULA_TEXT_MENU))
        return;
    if (CMenu* sub = menu.GetSubMenu(0)) {
        // The menu request gives client coordinates, while TrackPopupMenu takes screen ones.
        ClientToScreen(&pt);
        sub->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
    }
}

QWidget* CFormulaRichEdit::CreateWidget(QWidget* pParentWidget, DWORD dwStyle)
{
    QWidget* w = CEdit::CreateWidget(pParentWidget, dwStyle);
    // a click on the text lands on the edit's inner area, which the control's own messages do not
    // see: the edit's menu request comes here instead of the toolkit's standard menu
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(w, &QWidget::customContextMenuRequested, w,
                     [this](const QPoint& at) { ShowContextMenu(CPoint(at.x(), at.y())); });
    return w;
}

void CFormulaRichEdit::SetReadOnly(bool readOnly)
{
    if (auto* t = qobject_cast<QPlainTextEdit*>(GetWidget()))
        t->setReadOnly(readOnly);
}

bool CFormulaRichEdit::IsReadOnly() const
{
    auto* t = qobject_cast<QPlainTextEdit*>(GetWidget());
    return t && t->isReadOnly();
}

LRESULT CFormulaRichEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KILLFOCUS:
        GetSel(m_nSavedStart, m_nSavedEnd);
        break;
    case WM_COMMAND: {
        // The menu's commands are turned into the edit's standard messages with no arguments; any
        // other command passes through unchanged.
        static const std::pair<UINT, UINT> kEdits[] = {
            {ID_EDIT_CUT, WM_CUT}, {ID_EDIT_COPY, WM_COPY}, {ID_EDIT_PASTE, WM_PASTE}, {ID_EDIT_UNDO, WM_UNDO}};
        for (const auto& [id, msg] : kEdits)
            if (LOWORD(wParam) == id)
                return CEdit::WindowProc(msg, 0, 0);
        break;
    }
    default:
        break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}
