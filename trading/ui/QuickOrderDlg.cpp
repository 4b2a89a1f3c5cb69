/*
 * The quick order form: a child pane of the trade bar where a contract is typed as a short code, a
 * name or left blank, and the lots and price are then filled in from the position and the quote.
 * SetDirection opens the form for a side and an account, SetContract fixes the contract and
 * subscribes its quote, and RefreshQuote and ShowLots refill the boxes from it. The bar's
 * position, funds and openable-lots messages come in through WindowProc. Keys are handled in
 * PreTranslateMessage, so the keypad alone moves through the form, and Enter in the price box
 * hands the order to the bar through SendOrder.
 */
#include "trading/ui/QuickOrderDlg.h"

#include "market/FutVariety.h"
#include "market/MarketData.h"
#include "market/Utils.h"
#include "platform/core/Codec.h"
#include "trading/OrderTicket.h"
#include "trading/QuickOrderEntry.h"
#include "trading/StopSettings.h"
#include "trading/TradeSettings.h"
#include "trading/ui/TradeBar.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>

void RegisterQuickOrderTemplate()
{
    // The template is built once and shared; later dialogs find it registered and reuse it.
    if (FindDialogTemplate(IDD_QUICKORDER))
        return;
    DialogTemplate t{"", WS_CHILD, 400, 120, {}};
    t.Add(IDC_QO_DIRECTION, "button", "买入委托", 0, 6, 4, 70, 14);
    const struct {
        UINT id;
        const char* label;
    } kBoxes[] = {{IDC_QO_CONTRACT, "合约"}, {IDC_QO_LOTS, "手数"}, {IDC_QO_PRICE, "价格"}};
    for (int i = 0; i < 3; ++i) {
        // The three labelled boxes sit 16 units apart: contract at y 22, lots at 38, price at 54,
        // each label 2 lower to line up with its edit.
        const int y = 22 + i * 16;
        t.Add(0, "static", kBoxes[i].label, 0, 6, y + 2, 24, 10);
        t.Add(kBoxes[i].id, "edit", "", WS_TABSTOP, 32, y, 60, 12);
    }
    // the quote beside the boxes: ask, bid and the limits, the lots that can be opened and closed
    const struct {
        UINT id;
        const char* label;
        int x, y;
    } kQuote[] = {{IDC_QO_ASK, "卖", 98, 22},       {IDC_QO_ASK_VOLUME, "", 150, 22}, {IDC_QO_BID, "买", 98, 38},
                  {IDC_QO_BID_VOLUME, "", 150, 38}, {IDC_QO_UPPER, "涨停", 98, 54},   {IDC_QO_LOWER, "跌停", 150, 54}};
    for (const auto& q : kQuote) {
        if (*q.label)
            t.Add(0, "static", q.label, 0, q.x, q.y, 18, 10);
        // A quote value sits 20 units right of its label; the volume cells have no label and start
        // at their own x.
        t.Add(q.id, "static", "", 0, q.x + (*q.label ? 20 : 0), q.y, 34, 10);
    }
    t.Add(IDC_QO_OPENABLE, "static", "", 0, 80, 6, 60, 10);
    t.Add(IDC_QO_CLOSABLE, "static", "", 0, 142, 6, 70, 10);
    int y = 72;
    for (const char* rule : {"合约输入方法:", "默认品种:2位月份数字  其他:2位序号2位月份",
                             "跨年品种(如白糖)在月份前加1位年数字", "空白回车则调入当前行情合约"}) {
        t.Add(0, "static", rule, 0, 6, y, 210, 10);
        y += 11;
    }
    t.Add(IDC_QO_VARIETIES, "listctrl", "", 0, 220, 4, 176, 112);
    RegisterDialogTemplate(IDD_QUICKORDER, std::move(t));
}

CQuickOrderDlg::CQuickOrderDlg(CTradeBar& bar) : CDialog(IDD_QUICKORDER, &bar), m_bar(bar)
{
    RegisterQuickOrderTemplate();
}

BOOL CQuickOrderDlg::Create(CWnd* parent) { return CDialog::Create(IDD_QUICKORDER, parent); }

BOOL CQuickOrderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto& l = *static_cast<CListCtrl*>(GetDlgItem(IDC_QO_VARIETIES));
    l.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // Columns alternate: even ones (width 30) hold the number, odd ones (width 50) the variety
    // code, giving three pairs a row.
    for (int c = 0; c < 6; ++c)
        l.InsertColumn(c, c % 2 ? "品种" : "", LVCFMT_LEFT, c % 2 ? 50 : 30);
    // three varieties a row, numbered as the short codes count them
    for (std::size_t i = 0; i < m_bar.Services().Market().FutVarieties().size(); ++i) {
        // For example the fifth variety (i 4) lands in row 1, columns 2 and 3, numbered "05"; a
        // new row is inserted only at its first pair.
        const int row = static_cast<int>(i / 3), col = static_cast<int>(i % 3) * 2;
        if (col == 0)
            l.InsertItem(row, "");
        char number[8];
        std::snprintf(number, sizeof number, "%02d", static_cast<int>(i + 1));
        l.SetItemText(row, col, number);
        l.SetItemText(row, col + 1, VarietyCode(m_bar.Services().Market().FutVarieties()[i]).c_str());
    }
    // FALSE keeps the framework from setting the focus; SetDirection focuses the contract box when
    // the form is used.
    return FALSE;
}

bool CQuickOrderDlg::SetDirection(int direction)
{
    CTradeBarModel& m = m_bar.Model();
    // With no accounts the form cannot open, and the caller gets false.
    if (m.AccountCount() == 0)
        return false;
    m_nDirection = direction ? 1 : 0;
    const std::size_t cur = m.CurrentAccount();
    // The account is stored by key, not by row, so AccountIndex still finds it after the table
    // changes, or gives -1 once it has left.
    const std::size_t account = cur < m.AccountCount() ? cur : 0;
    m_wAccountKey = m.AccountAt(account).wKey;
    auto* b = GetDlgItem(IDC_QO_DIRECTION);
    b->SetWindowText(m_nDirection ? "卖出委托" : "买入委托");
    // the trading dialogs' faces: buy 0x8080FF, sell 0xFFC0A0 (as colour references)
    b->GetWidget()->setStyleSheet(m_nDirection ? "background-color: #A0C0FF" : "background-color: #FF8080");
    if (!m_abKey[0]) {
        // the page's security when the account trades its market
        BYTE k[9] = {};
        const TRADEACCOUNT a = m.AccountAt(account);
        // The page's security is taken only when its first key byte is at least 48 and appears
        // among the account's five exchange bytes.
        if (m_bar.ActiveSecurity(k) && k[0] >= 48 && std::memchr(a.abExch, k[0], 5))
            SetContract(k);
    } else {
        // With a contract already set, the price box is forced to follow the quote again, so a
        // change of side brings the new side's price.
        m_bFirstPrice = true;
        RefreshQuote();
        ShowLots();
    }
    GetDlgItem(IDC_QO_CONTRACT)->SetFocus();
    return true;
}

bool CQuickOrderDlg::SetContract(const BYTE* key9)
{
    BYTE k[9];
    std::memcpy(k, key9, 9);
    ITradeMarket& market = m_bar.Model().Core().Market();
    const int c = market.FindContract(k);
    BYTE key7[7];
    std::string code;
    // On failure nothing is stored, so the form keeps its previous contract.
    if (c < 0 || !market.ContractByIndex(c, key7, code))
        return false;
    std::memcpy(m_abKey, k, 9);
    m_strCode = code;
    m_bDecimals = market.DecimalsCode(c);
    SetDlgItemText(IDC_QO_CONTRACT, code.c_str());
    BYTE key10[10] = {};
    std::memcpy(key10, k, 9);
    // The contract's key, padded to 10 bytes, is added to the extra quote keys; quotes are
    // resubscribed only when that call returns true.
    if (market.AddExtraQuoteKey(key10))
        market.ResubscribeQuotes();
    // The new contract's quote must replace whatever price the box held for the old one.
    m_bFirstPrice = true;
    RefreshQuote();
    ShowLots();
    return true;
}

long CQuickOrderDlg::AccountIndex()
{
    const WORD i = m_bar.Model().Core().ReadAccounts()->m_arrAccount.FindAccountByKey(m_wAccountKey);
    return i == 0xFFFF ? -1 : static_cast<long>(i);
}

void CQuickOrderDlg::ShowAvailableLots(int mode)
{
    const long account = AccountIndex();
    if (!m_abKey[0] || account < 0)
        return;
    LONG nLong = 0, nShort = 0, nLongToday = 0, nShortToday = 0;
    m_bar.Model().Core().GetPositionVolumes(static_cast<WORD>(account), m_abKey, nLong, nShort, nLongToday,
                                            nShortToday);
    // what this side can close: a sell closes longs, a buy shorts
    const LONG closable = m_nDirection ? nLong : nShort, today = m_nDirection ? nLongToday : nShortToday;
    char text[48];
    if ((m_abKey[0] == '0' || m_abKey[0] == '3') && today > 0)
        std::snprintf(text, sizeof text, "可平/今:%d/%d", static_cast<int>(closable), static_cast<int>(today));
    else
        std::snprintf(text, sizeof text, "可平:%d", static_cast<int>(closable));
    SetDlgItemText(IDC_QO_CLOSABLE, closable > 0 ? text : "");
    // Mode 0 only shows the openable lots already held (set from WM_OD_OPENABLE); mode 1 looks up
    // a known margin rate; mode 2 calls RequestMarginRate and counts its nonzero result as known.
    if (mode != 0) {
        // Reset first, so the label empties when the rate, the variety or the quote is missing.
        m_nOpenable = -1;
        BYTE k[9];
        std::memcpy(k, m_abKey, 9);
        ITradeMarket& market = m_bar.Model().Core().Market();
        const int c = market.FindContract(k);
        const TRADEVARIETY* v = c < 0 ? nullptr : market.VarietyOf(c);
        TRADEQUOTE q;
        double rate = 0;
        const std::size_t ai = static_cast<std::size_t>(account);
        const bool known = mode == 2 ? m_bar.Model().Margins().RequestMarginRate(ai, c, rate) != 0
                                     : m_bar.Model().Margins().FindMarginRate(ai, c, rate);
        if (known && v && m_abKey[0] >= 48 && market.GetQuote(c, q))
            m_nOpenable = OpenableLots(rate, TicketQuoteOf(q), PriceDecimalsToScale(m_bDecimals), v->nMultiplier,
                                       m_bar.Model().AccountAt(ai).dAvailable);
    }
    SetDlgItemText(IDC_QO_OPENABLE, m_nOpenable >= 0 ? ("可开手数:" + std::to_string(m_nOpenable)).c_str() : "");
}

void CQuickOrderDlg::ShowLots()
{
    const long account = AccountIndex();
    if (!m_abKey[0] || account < 0)
        return;
    // Mode 2 here, so choosing a contract or a side also requests a margin rate not yet known.
    ShowAvailableLots(2);
    LONG nLong = 0, nShort = 0, nLongToday = 0, nShortToday = 0;
    m_bar.Model().Core().GetPositionVolumes(static_cast<WORD>(account), m_abKey, nLong, nShort, nLongToday,
                                            nShortToday);
    const LONG closable = m_nDirection ? nLong : nShort, today = m_nDirection ? nLongToday : nShortToday;
    // The proposed lots close today's position first, then the whole closable position; for
    // example 5 longs with 2 from today give a sell of 2.
    LONG lots = today > 0 ? today : closable;
    if (lots <= 0) {
        BYTE k[9];
        std::memcpy(k, m_abKey, 9);
        const TRADEVARIETY* v = m_bar.Model().Core().Market().VarietyOf(m_bar.Model().Core().Market().FindContract(k));
        // With nothing to close, the variety's default lots are used, or 1 when it has none.
        lots = v && v->nDefaultLots > 0 ? v->nDefaultLots : 1;
    }
    SetDlgItemText(IDC_QO_LOTS, std::to_string(lots).c_str());
}

void CQuickOrderDlg::RefreshQuote()
{
    // Quote pushes can arrive before the window exists or before a contract is chosen.
    if (!m_abKey[0] || !GetSafeHwnd())
        return;
    BYTE k[9];
    std::memcpy(k, m_abKey, 9);
    ITradeMarket& market = m_bar.Model().Core().Market();
    TRADEQUOTE q;
    if (!market.GetQuote(market.FindContract(k), q))
        return;
    SetDlgItemText(IDC_QO_ASK, FormatBoxPrice(q.dAsk1, m_bDecimals).c_str());
    SetDlgItemText(IDC_QO_BID, FormatBoxPrice(q.dBid1, m_bDecimals).c_str());
    SetDlgItemText(IDC_QO_ASK_VOLUME, q.nAskVolume1 > 0 ? std::to_string(q.nAskVolume1).c_str() : "");
    SetDlgItemText(IDC_QO_BID_VOLUME, q.nBidVolume1 > 0 ? std::to_string(q.nBidVolume1).c_str() : "");
    SetDlgItemText(IDC_QO_UPPER, FormatBoxPrice(q.dUpper, m_bDecimals).c_str());
    SetDlgItemText(IDC_QO_LOWER, FormatBoxPrice(q.dLower, m_bDecimals).c_str());
    // the price box follows the market only while empty or just after the contract was chosen
    const std::string shown = GetDlgItemText(IDC_QO_PRICE).c_str();
    // A price typed by hand is never overwritten by a later quote.
    if (!shown.empty() && !m_bFirstPrice)
        return;
    // A sell takes the best bid and a buy the best ask, so the order meets the opposite side; with
    // no such price the last price is used.
    double price = m_nDirection ? q.dBid1 : q.dAsk1;
    if (price <= 0)
        price = q.dLast;
    // Without any price the flag stays set, so the next quote push tries again.
    if (price > 0) {
        SetDlgItemText(IDC_QO_PRICE, FormatBoxPrice(price, m_bDecimals).c_str());
        m_bFirstPrice = false;
    }
}

bool CQuickOrderDlg::EnterContract()
{
    const std::string text = GetDlgItemText(IDC_QO_CONTRACT).c_str();
    bool found = false;
    if (text.empty()) {
        // the page's futures security
        BYTE k[9] = {};
        // A blank box takes the page's security only when its first key byte lies between 48 and
        // 63.
        if (m_bar.ActiveSecurity(k) && k[0] >= 48 && k[0] <= 63)
            found = SetContract(k);
    } else if (text.size() > 4 && !std::isdigit(static_cast<unsigned char>(text[0]))) {
        BYTE key10[10] = {};
        if (m_bar.Model().Core().Market().FindContractByName(text.c_str(), key10) >= 0)
            found = SetContract(key10);
    } else if (text == m_strCode && m_abKey[0]) {
        found = true;
    } else {
        const int c = FindQuickOrderContract(m_bar.Services().Market(), text, m_abDefaultVariety);
        if (c >= 0) {
            BYTE k[9];
            // A short code gives a row of the securities table; the key is its 7-byte key followed
            // by the row number as a WORD, the same bytes WindowProc compares with WM_OD_OPENABLE.
            std::memcpy(k, m_bar.Services().Securities().pQhCode[c].abKey, 7);
            const WORD w = static_cast<WORD>(c);
            std::memcpy(k + 7, &w, 2);
            found = SetContract(k);
        }
    }
    if (found) {
        GetDlgItem(IDC_QO_LOTS)->SetFocus();
        static_cast<CEdit*>(GetDlgItem(IDC_QO_LOTS))->SetSel(0, -1);
    }
    return found;
}

bool CQuickOrderDlg::SendOrder()
{
    const long lots = std::atol(GetDlgItemText(IDC_QO_LOTS).c_str());
    // atol gives 0 for empty or non-numeric text, so such a box is refused as well.
    if (lots < 1) {
        GetDlgItem(IDC_QO_LOTS)->SetFocus();
        return false;
    }
    const bool sent = m_bar.ConfirmAndSendOrder();
    // Whether sent or not, the form returns to the contract box for the next order and proposes
    // the lots again from the changed position.
    GetDlgItem(IDC_QO_CONTRACT)->SetFocus();
    ShowLots();
    return sent;
}

void CQuickOrderDlg::SelectOnFocus(int id)
{
    auto* e = dynamic_cast<CEdit*>(GetDlgItem(id));
    if (!e)
        return;
    int start = 0, end = 0;
    // the price's last "PriceMaskDigtals" digits, the contract and the lots all
    EditTailRange(std::string(e->GetWindowText().c_str()), id == static_cast<int>(IDC_QO_PRICE) ? m_nMaskDigits : 240,
                  id == static_cast<int>(IDC_QO_PRICE) ? m_bDecimals : 0, start, end);
    e->SetSel(start, end);
}

BOOL CQuickOrderDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The direction button does nothing when clicked; the side is changed only through
    // SetDirection.
    if (LOWORD(wParam) == IDC_QO_DIRECTION)
        return TRUE;
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == EN_SETFOCUS && (id == static_cast<int>(IDC_QO_CONTRACT) ||
                                          id == static_cast<int>(IDC_QO_LOTS) || id == static_cast<int>(IDC_QO_PRICE)))
        SelectOnFocus(id);
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CQuickOrderDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // the bar's news of the form's account: positions (WM_OD_POSITIONS), funds (WM_OD_FUNDS), openable lots
    // (WM_OD_OPENABLE)
    const bool ours = m_wAccountKey != CTradeAccountTable::kNoKey && HIWORD(wParam) == m_wAccountKey;
    if (message == WM_OD_POSITIONS || message == WM_OD_FUNDS) {
        // Position changes refresh the lots only while the form is visible, fund changes even
        // while hidden.
        if (ours && m_abKey[0] && (message == WM_OD_FUNDS || IsWindowVisible()))
            ShowAvailableLots(1);
        return 0;
    }
    if (message == WM_OD_OPENABLE) {
        const WORD contract = static_cast<WORD>(LOWORD(lParam));
        WORD own = 0xFFFF;
        std::memcpy(&own, m_abKey + 7, 2);
        // The low word of lParam is the contract index compared with key bytes 7 and 8, the high
        // word the openable lots, shown by mode 0 without recomputing.
        if (ours && m_abKey[0] && contract == own) {
            m_nOpenable = static_cast<LONG>(HIWORD(lParam));
            ShowAvailableLots(0);
        }
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CQuickOrderDlg::OnLButtonDown(UINT, CPoint) { m_bar.QuickFormClicked(); }

BOOL CQuickOrderDlg::PreTranslateMessage(MSG* pMsg)
{
    // Both key down and key up of each handled key are consumed, so neither reaches the control;
    // each action runs on key down only.
    if (pMsg->message != WM_KEYDOWN && pMsg->message != WM_KEYUP)
        return CDialog::PreTranslateMessage(pMsg);
    const bool down = pMsg->message == WM_KEYDOWN;
    const UINT vk = static_cast<UINT>(pMsg->wParam);
    CWnd* focus = GetWidget() ? CWnd::FromWidget(GetWidget()->focusWidget()) : nullptr;
    const int id = focus ? focus->GetDlgCtrlID() : 0;
    if (vk == VK_RETURN) {
        if (down) {
            if (id == static_cast<int>(IDC_QO_PRICE))
                SendOrder();
            else if (id == static_cast<int>(IDC_QO_CONTRACT))
                EnterContract();
            else
                NextDlgCtrl();
        }
        return TRUE;
    }
    if (vk == VK_ESCAPE || vk == VK_DIVIDE || vk == VK_OEM_2) {
        // back to the quick menu
        if (down && IsWindowVisible())
            m_bar.PostMessage(WM_QUICK_KEY, VK_ESCAPE, 0);
        return TRUE;
    }
    if (vk == VK_UP || vk == VK_DOWN) {
        if (down)
            vk == VK_UP ? PrevDlgCtrl() : NextDlgCtrl();
        return TRUE;
    }
    if (vk == VK_MULTIPLY) {
        // the keypad's '*' is its Backspace: the hand stays on the keypad
        if (auto* e = focus ? qobject_cast<QLineEdit*>(focus->GetWidget()) : nullptr; e && down)
            e->backspace();
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}
