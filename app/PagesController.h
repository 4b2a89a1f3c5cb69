// Pages and history: the keys the pages leave to the frame (Enter, Esc back through a pane's history,
// PageUp/PageDown through the rows a list carried, F1/F2, F5, F6, F7, F11 enlarge, F12), the page
// commands of the menus (index and overview pages, periods, the generated quote menus, big orders,
// the exchanges' index lists) and the multi-contract window that opens the arbitrage page.
#pragma once
#include "app/FrameController.h"
#include "pages/PageCommands.h"

#include <memory>

class CView;
class CBvSplitWnd;
class CMultiContractDlg;

class CPagesController : public CFrameController, public IPageCommands {
public:
    explicit CPagesController(CMainFrame& frame);
    ~CPagesController() override;

    BOOL OnCommand(UINT id, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    BOOL OnStep(UINT code, LPARAM lParam) override;

    // the frame's key table: the command of a key; FALSE for keys it does not use
    BOOL OnPageKey(UINT vk);
    bool RunPageCommand(PageCommand c) override;
    // a period key of a page (WM_PERIOD_SWITCH)
    void OnPeriodSwitch(WPARAM wParam, LPARAM lParam);
    void RestoreEnlarged();
    // the page shown over the whole page area (F11), null when none
    CView* EnlargedView() const { return m_pEnlargedView; }
    // the pane whose page is enlarged, null when none
    CBvSplitWnd* EnlargedPane() const { return m_pEnlargedPane; }
    CMultiContractDlg* MultiContractDialog() const { return m_pMultiContractDlg.get(); }
    // the multi-contract window goes when the frame closes
    void CloseWindows();

private:
    void GoBack();
    void StepLinkedRow(UINT vk);
    BOOL OnEnterKey();
    void OpenIndexPage(WORD kind);
    void OnEnlarge();
    BOOL OnMenuPageCommand(UINT id);
    void SetBigOrderLevel(int level);

    void OnIndexPageCommand(UINT id);
    void OnBigLevelCommand(UINT id);
    void OnBigOrderDetail(UINT id);
    void OnPeriodPageCommand(UINT id);
    void OnKLinePeriod(UINT id);
    void OnEnlargeCommand(UINT id);
    void OnSh50IndexCommand(UINT id);
    void OnMiniTrendCommand(UINT id);
    void OnCategoryIndexTrend(UINT id);
    void OnMultiContract(UINT id);
    void UpdateBigLevel(CCmdUI* pCmdUI);
    void UpdateEnlarge(CCmdUI* pCmdUI);
    void StepMultiContractClosed(UINT code, LPARAM lParam);

    CView* m_pEnlargedView = nullptr;
    CBvSplitWnd* m_pEnlargedPane = nullptr;
    int m_nMenuSortColumn = -1; // sort column of the list a menu command opened
    std::unique_ptr<CMultiContractDlg> m_pMultiContractDlg;
};
