// Dialogs built from our own template tables (control id, class, text, style, rectangle in
// dialog units), modal (DoModal runs a nested loop) or modeless (Create), with data exchange.
// Tests answer a modal dialog with a queued handler that fills it and presses OK or Cancel;
// offscreen without a handler DoModal answers IDCANCEL and never blocks.
#pragma once
#include "platform/ui/Controls.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Wnd.h"

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;

struct DialogItem {
    UINT nID;
    const char* lpszClass; // button defbutton check radio group edit static combo list listctrl custom
    const char* lpszText;
    DWORD dwStyle;      // WS_* and the class's own styles; WS_VISIBLE is implied unless WS_DISABLED...
    short x, y, cx, cy; // dialog units
};
struct DialogTemplate {
    const char* lpszCaption;
    DWORD dwStyle;
    short cx, cy; // dialog units
    std::vector<DialogItem> items;
    // one control more, placed in dialog units
    void Add(UINT nID, const char* lpszClass, const char* lpszText, DWORD dwStyle, int x, int y, int cx, int cy)
    {
        items.push_back({nID, lpszClass, lpszText, dwStyle, static_cast<short>(x), static_cast<short>(y),
                         static_cast<short>(cx), static_cast<short>(cy)});
    }
};
void RegisterDialogTemplate(UINT nIDTemplate, DialogTemplate tmpl);
const DialogTemplate* FindDialogTemplate(UINT nIDTemplate);
// makes a template's controls as children of a window (dialogs, dialog bars)
void CreateTemplateControls(CWnd* pParent, const DialogTemplate& tmpl, std::vector<std::unique_ptr<CWnd>>& controls);
// dialog units to pixels, for a fixed 6x12 base so layouts are the same on every machine
CRect DialogUnitsToPixels(const CRect& rc);

class CDataExchange;

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    // modeless
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void NextDlgCtrl();
    void PrevDlgCtrl();
    BOOL IsModal() const { return m_bModal; }
    UINT GetTemplateID() const { return m_nIDTemplate; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // the dialog's own menu bar along its top edge (null takes it away); its items post their
    // commands to the dialog
    BOOL SetMenu(CMenu* pMenu) override;

protected:
    virtual void DoDataExchange(CDataExchange* pDX) {}
    QWidget* CreateWidget(QWidget* pParentWidget, DWORD dwStyle) override;
    bool IsNativeControl() const override { return true; }
    void OnClose() override { OnCancel(); }
    BOOL CreateFromTemplate(CWnd* pParentWnd);

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    // the window that opens the dialog, while its window is made
    CWnd* m_pCreateOwner = nullptr;
    std::vector<std::unique_ptr<CWnd>> m_controls;
    bool m_bModal = false;
    bool m_bEnded = false;
    int m_nResult = IDCANCEL;
    QEventLoop* m_pLoop = nullptr;
};

// tests: the next modal dialog calls this handler once it is shown (it may fill controls, call
// UpdateData, OnOK/OnCancel or EndDialog); the handler list is first in, first out
void PushDialogHandler(std::function<void(CDialog&)> handler);
// template ids of the modal dialogs run so far
const std::vector<UINT>& GetDialogLog();

// thrown by CDataExchange::Fail: the exchange stops and the dialog stays open
struct CUserException {};

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    CWnd* PrepareCtrl(int nIDC);
    [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, long& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
