/*
 * Builds and runs the keypad-mode menu panel: a child dialog of nine buttons in three columns,
 * whose template is registered once and reused. Clicks, Enter on a focused button and digit keys
 * all end at the trade bar. Digits and the trade buttons arrive as posted WM_QUICK_KEY messages,
 * exit as a posted command, and login as a direct call.
 */
#include "trading/ui/QuickTradeMenuDlg.h"

#include "platform/core/Resource.h"
#include "platform/ui/DialogCommon.h"
#include "trading/ui/TradeBar.h"

void RegisterQuickTradeMenuTemplate()
{
    if (FindDialogTemplate(IDD_QUICKMENU))
        return;
    // the template has no 1408, 1415 or 1417
    const struct {
        UINT id;
        const char* text;
    } buttons[] = {{IDC_QM_BUY, "1 买入委托"},     {IDC_QM_BUY + 1, "2 卖出委托"}, {IDC_QM_BUY + 2, "3 撤单"},
                   {IDC_QM_BUY + 3, "4 成交查询"}, {IDC_QM_BUY + 4, "5 持仓查询"}, {IDC_QM_BUY + 5, "6 委托查询"},
                   {IDC_QM_FUNDS, "8 资金查询"},   {IDC_QM_LOGIN, "多帐户登录"},   {IDC_QM_EXIT, "  退出"}};
    std::vector<DialogItem> items;
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        // Three buttons per column, filled top to bottom: i = 4 lands in the second column, second
        // row, at x = 98, y = 26.
        const short x = static_cast<short>(8 + (i / 3) * 90), y = static_cast<short>(6 + (i % 3) * 20);
        items.push_back({buttons[i].id, "button", buttons[i].text, WS_TABSTOP, x, y, 84, 16});
    }
    RegisterDialogTemplate(IDD_QUICKMENU, DialogTemplate{"", WS_CHILD, 280, 70, std::move(items)});
}

CQuickTradeMenuDlg::CQuickTradeMenuDlg(CTradeBar& bar) : CDialog(IDD_QUICKMENU, &bar), m_bar(bar)
{
    RegisterQuickTradeMenuTemplate();
}

BOOL CQuickTradeMenuDlg::Create(CWnd* parent) { return CDialog::Create(IDD_QUICKMENU, parent); }

BOOL CQuickTradeMenuDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    return FALSE; // no control takes the focus
}

void CQuickTradeMenuDlg::OnButton(UINT id)
{
    // A button's offset from IDC_QM_FIRST becomes its digit character, so the button one past
    // IDC_QM_FIRST posts '1'.
    if (id >= IDC_QM_FIRST && id <= IDC_QM_FUNDS)
        m_bar.PostMessage(WM_QUICK_KEY, '0' + (id - IDC_QM_FIRST), 0);
    else if (id == IDC_QM_EXIT)
        m_bar.PostMessage(WM_COMMAND, ID_TRADE_EXIT_ALL, 0);
    else if (id == IDC_QM_LOGIN)
        m_bar.GroupLogin();
}

BOOL CQuickTradeMenuDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if ((id >= IDC_QM_FIRST && id <= IDC_QM_FUNDS) || id == IDC_QM_EXIT || id == IDC_QM_LOGIN) {
        OnButton(id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CQuickTradeMenuDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message != WM_KEYDOWN && pMsg->message != WM_KEYUP)
        return CDialog::PreTranslateMessage(pMsg);
    const UINT vk = static_cast<UINT>(pMsg->wParam);
    const bool down = pMsg->message == WM_KEYDOWN;
    // Key-up of these keys is swallowed too, so the dialog never acts on them; only the key-down
    // reaches the bar.
    if ((vk >= '0' && vk <= '9') || (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_TAB || vk == VK_ESCAPE) {
        if (down)
            m_bar.PostMessage(WM_QUICK_KEY, vk, 0);
        return TRUE;
    }
    // Numpad operators are eaten with no action.
    if (vk == VK_MULTIPLY || vk == VK_ADD || vk == VK_SUBTRACT || vk == VK_DECIMAL || vk == VK_DIVIDE)
        return TRUE;
    if (vk == VK_RETURN) {
        // Enter presses the focused button
        CWnd* f = GetFocus();
        // Only a button of this panel counts; with focus elsewhere, Enter is swallowed and does
        // nothing.
        if (down && f && f->GetParent() == this)
            OnButton(static_cast<UINT>(f->GetDlgCtrlID()));
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}
