// The code-input dialog (keyboard wizard): a small modeless window that narrows the list of every
// known security (and the wizard's commands) to those whose code, short name or pinyin initials
// match what the user types, and reports the choice to its owner.
#pragma once
#include "pages/GridCtrl.h"
#include "pages/PageServices.h"
#include "pages/core/PageInfo.h" // SYNTHETIC_KEY
#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

struct STOCKCODE;
struct QHINFO;

// The security facts the code filter needs, answered from the security tables.
class CTableSecurityLookup : public ISecurityLookup {
public:
    // the tables of the bundle (which outlives the lookup)
    explicit CTableSecurityLookup(const CPageServices& services) : m_services(services) {}
    bool Lookup(DWORD dwHandle, SecurityFacts& facts) const override;

private:
    const CPageServices& m_services;
};

// the edit box: a few punctuation keys are list filters, not text
class CCodeEdit : public CEdit {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // a character handed on by the frame or the dialog, typed at the caret (Backspace deletes)
    void TypeChar(UINT ch);
};

class CCodeInputDlg : public CDialog, public CGivenServices {
public:
    // the bundle of the window it serves (the frame's)
    explicit CCodeInputDlg(const CPageServices& services);
    ~CCodeInputDlg() override;

    BOOL Create(CWnd* pOwner);
    void ShowInput(int nCmdShow);
    void SetInputText(const char* text);
    int AddItem(DWORD handle, const std::vector<std::string>& texts, BYTE flag1, BYTE flag2);
    int RemoveRange(DWORD lo, DWORD hi);
    void RemoveItem(DWORD handle);
    void SelectRow(int row);
    // deletes every row (a dialog that took a choice clears the typed text with SetInputText(""))
    void Clear();
    void SetMarketFilter(UINT commandId);
    // runs the search on the edit box's text; the winning row or -1
    int Search(int flags = 0);
    // the typed text (at most 29 characters)
    std::string TypedText() const;
    // a character typed elsewhere (the frame, a page, an entry box): it filters or chooses as a key
    // typed in the edit box does, else it is typed there
    void TypeChar(UINT ch);

    // fills the list anew from the security tables and the wizard's commands when they changed
    void RefreshFromTables(bool bForce = false);

    CGridCtrl m_grid;
    CCodeEdit m_edit;
    CWnd* m_pOwnerWnd = nullptr;
    DWORD m_dwChosen = 0xFFFFFFFF;
    char m_szTyped[30] = {};
    CString m_strFilterLabel;
    UINT m_nFilterCmd = ID_CODE_FILTER_ALL;
    BYTE m_bAutoHide = 1;
    BYTE m_bEscNotify = 0;
    const QHINFO* m_pChosenInfo = nullptr;
    const STOCKCODE* m_pChosenCode = nullptr;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnCancel() override;
    void OnOK() override {}
    void OnSize(UINT nType, int cx, int cy) override;

    // Enter, "=", "[", "\\", "]": FALSE when the choice is refused
    BOOL Choose(UINT key);
    void ShowMarketMenu();
    void ApplyFilter(UINT commandId);
    bool OwnerIsFrame() const;
    void CheckFocusLeft();
    void FitNameColumn();

private:
    CTableSecurityLookup m_lookup{Services()};
    const void* m_pStockTable = nullptr;
    const void* m_pFuturesTable = nullptr;
    int m_nStockRows = -1, m_nFuturesRows = -1;
    std::size_t m_nCommandSignature = 0;
    bool m_bFocusCheckPosted = false;
};

// fills the rows of the code tables and of the wizard's commands (hot keys, keyboard functions, user blocks),
// then the frame's named entries
void FillCodeInputRows(CCodeInputDlg& dlg);
// the frame's rows found by name (its indicators), added after every fill; null: none
extern void (*g_pfnCollectNamedEntries)(CCodeInputDlg& dlg);
