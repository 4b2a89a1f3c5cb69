// The trading desk's commands in the frame: the trade terminal (shown, hidden or logged in), the
// trade bar's settings, group-account import and external order programs, the quick-order bar, the
// external trade programs of "MenuTrade.Cfg", and the notices the trading side posts to the frame.
#pragma once
#include "app/FrameController.h"

class CTradeDeskController : public CFrameController {
public:
    using CFrameController::CFrameController;

    BOOL OnCommand(UINT id, LPARAM lParam) override;
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;

    // the trading command: refused before the market-data login; shows, hides or logs in
    void OnTradeCommand();
    // a notice of the trading side: a text shown as a trade message (TRADE_NOTICE_TEXT)
    LRESULT OnTradeNotice(WPARAM kind, LPARAM lParam);

private:
    void OnTradeTerminal(UINT id);
    void OnImportGroupAccounts(UINT id);
    void OnExternalOrderSetup(UINT id);
    void OnTradeSettings(UINT id);
    void OnTradeProgram(UINT id);
    void OnQuickOrderBarToggle(UINT id);
    void UpdateQuickOrderBar(CCmdUI* pCmdUI);
    void OnOneKeySwitch(UINT id);
    void UpdateOneKeySwitch(CCmdUI* pCmdUI);
    void UpdateImportGroupAccounts(CCmdUI* pCmdUI);
};
