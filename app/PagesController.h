// Pages and history: the page commands of the menus (index and overview pages, periods, the
// generated quote menus, big orders, the exchanges' index lists, F11 enlarge) and the multi-contract
// window that opens the arbitrage page. What they open, they open through the page area
// (app/PageArea.h), which also runs the page commands the pages leave to the frame.
#pragma once
#include "app/FrameController.h"

#include <memory>

class CMultiContractDlg;

class CPagesController : public CFrameController {
public:
    CPagesController(CMainFrame& frame, CPageArea& pages);
    ~CPagesController() override;

    BOOL OnCommand(UINT id, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    BOOL OnStep(UINT code, LPARAM lParam) override;

    CMultiContractDlg* MultiContractDialog() const { return m_pMultiContractDlg.get(); }
    // the multi-contract window goes when the frame closes
    void CloseWindows();

private:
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

    int m_nMenuSortColumn = -1; // sort column of the list a menu command opened
    std::unique_ptr<CMultiContractDlg> m_pMultiContractDlg;
};
