// The formula source control: a multi-line edit that keeps its selection while another control
// has the focus (so a function chosen in a dialog goes where the caret was), inserts text there
// with the caret placed inside the first parenthesis of a call template, and offers cut, copy,
// paste and undo on a menu of its own (IDR_FORMULA_TEXT_MENU, on a right click). It knows whether the user changed
// the text since the program last set it.
#pragma once
#include "platform/ui/Controls.h"

#include <string>

void RegisterFormulaTextMenu();

class CFormulaRichEdit : public CEdit {
public:
    // canUndo is kept for the callers' sake: every insertion can be undone in this control
    void InsertText(const char* text, BOOL canUndo);
    // text set by the program (not a change by the user)
    void SetText(const std::string& utf8);
    BOOL GetModify() const { return m_bModified; }
    void SetModify(BOOL b) { m_bModified = b != FALSE; }
    // the owner passes the control's EN_CHANGE on: a change the program did not make marks the text
    void OnTextChanged()
    {
        if (!m_bSetting)
            m_bModified = true;
    }
    // the context menu at a point of the control
    void ShowContextMenu(CPoint pt);
    // a read-only control shows its text and takes no typing (its menu still copies)
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int m_nSavedStart = -1;
    int m_nSavedEnd = -1;

protected:
    // the right click where the text is (its inner area) opens the menu too
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;

private:
    bool m_bModified = false;
    bool m_bSetting = false;
};

// positions in the control count UTF-16 units; the length of a UTF-8 text in them
int EditTextLength(const std::string& utf8);
