/*
 * Runs the arbitrage order ticket, a dialog laid out from a template registered at run time around
 * a CArbTicket that holds the legs, ratios, units, spreads and condition boxes. ShowAll pushes the
 * ticket into the controls, and ReadBoxes pulls the typed text back before any action that depends
 * on it. m_bShowing is set while controls are filled from code, so the notifications those writes
 * raise go to the default handler and not back into the ticket. RefreshQuote redraws the spreads
 * after each quote push. Submit collects the ticket into ORDERDLGVALUES and closes only when the
 * callback accepts it.
 */
#include "trading/ui/ArbitrageOrderDlg.h"

#include "platform/core/MsgBox.h"
#include "trading/StopSettings.h"
#include "trading/TradeCore.h"

#include <cstdlib>
#include <cstring>

namespace {

// Checkbox c is labelled kCondNames[c], so this order must follow CArbTicket's condition indices.
const char* const kCondNames[CArbTicket::C_COUNT] = {"触发", "止损", "止盈", "追踪止损"};

// The text is copied up to its first NUL, and the copy outlives the control read.
std::string Text(const CWnd& w, UINT id) { return w.GetDlgItemText(static_cast<int>(id)).c_str(); }

void RegisterArbTemplate()
{
    // Every dialog construction calls this, so the template is built only on the first call and
    // reused afterwards.
    if (FindDialogTemplate(IDD_ARBORDERDLG))
        return;
    std::vector<DialogItem> t = {
        {0, "static", "帐号", 0, 8, 8, 36, 10},
        {IDC_AO_ACCOUNT, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 46, 6, 120, 13},
        {0, "static", "合约A", 0, 8, 26, 36, 10},
        {IDC_AO_LEG_A, "edit", "", ES_READONLY, 46, 24, 70, 13},
        {IDC_AO_RATIO_A, "edit", "", WS_TABSTOP, 120, 24, 28, 13},
        {0, "static", "手", 0, 150, 26, 12, 10},
        {0, "static", "看涨", 0, 170, 26, 24, 10},
        {IDC_AO_BUYSPREAD, "edit", "", ES_READONLY, 196, 24, 74, 13},
        {0, "static", "合约B", 0, 8, 44, 36, 10},
        {IDC_AO_LEG_B, "edit", "", ES_READONLY, 46, 42, 70, 13},
        {IDC_AO_RATIO_B, "edit", "", WS_TABSTOP, 120, 42, 28, 13},
        {0, "static", "手", 0, 150, 44, 12, 10},
        {0, "static", "看跌", 0, 170, 44, 24, 10},
        {IDC_AO_SELLSPREAD, "edit", "", ES_READONLY, 196, 42, 74, 13},
        {IDC_AO_DIRECTION, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 8, 62, 70, 13},
        {IDC_AO_OFFSET, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 84, 62, 84, 13},
        {IDC_AO_LINK, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 174, 62, 96, 13},
        {0, "static", "份数", 0, 8, 82, 36, 10},
        {IDC_AO_UNITS, "edit", "", WS_TABSTOP, 46, 80, 50, 13},
        {0, "static", "价差", 0, 104, 82, 24, 10},
        {IDC_AO_SPREAD, "edit", "", WS_TABSTOP, 130, 80, 70, 13},
        {IDC_AO_UNITS_TEXT, "static", "", 0, 206, 82, 64, 10},
    };
    for (UINT c = 0; c < CArbTicket::C_COUNT; ++c) {
        // Each condition row sits 16 units below the one before it. For c = 1 the check is at y
        // 116 and its box at y 114, which is 2 units higher so the taller edit lines up with the
        // check text.
        const short y = static_cast<short>(100 + c * 16);
        // Check and box ids run consecutively from their bases, and OnCommand and ShowAll depend
        // on that when they map id minus IDC_AO_CHECK_FIRST back to a condition index.
        t.push_back({IDC_AO_CHECK_FIRST + c, "check", kCondNames[c], WS_TABSTOP, 8, y, 60, 10});
        t.push_back({IDC_AO_BOX_FIRST + c, "edit", "", WS_TABSTOP, 130, static_cast<short>(y - 2), 70, 13});
    }
    // The side label and the comparison combo share the first condition row (y 100), in the gap
    // between its check and its box.
    t.push_back({IDC_AO_TRIGGER_SIDE, "static", "看涨", 0, 70, 100, 24, 10});
    t.push_back({IDC_AO_COMPARE, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, 96, 98, 30, 13});
    t.push_back({IDC_AO_ORDER, "defbutton", "下单", WS_TABSTOP, 8, 170, 60, 16});
    t.push_back({IDCANCEL, "button", "取消", WS_TABSTOP, 210, 170, 60, 16});
    RegisterDialogTemplate(IDD_ARBORDERDLG, DialogTemplate{"套利下单", WS_POPUP | WS_CAPTION, 278, 194, t});
}

} // namespace

CArbitrageOrderDlg::CArbitrageOrderDlg(CTradeBarModel& model, int accountIndex, const BYTE* keyA, const BYTE* keyB,
                                       std::function<bool(const ORDERDLGVALUES&)> ok, CWnd* parent)
    : CContractEntryDlg(ORDER_DLG_KIND, IDD_ARBORDERDLG, parent), m_model(model), m_t(model.Core().Market()),
      m_nAccount(accountIndex), m_fnOk(std::move(ok))
{
    // The template must exist before the base dialog creates its window.
    RegisterArbTemplate();
    m_nInputMode = ORDER_DLG_INPUT_MODE;
    m_nPosSlot = 2;
    m_bShowOnOpen = 0; // its legs come from the quote list's pair
    // A null key leaves that leg as the ticket built it. A modify passes both as null and fills
    // the legs through ModifyArb.
    if (keyA)
        m_t.SetLeg(0, keyA);
    if (keyB)
        m_t.SetLeg(1, keyB);
}

void CArbitrageOrderDlg::ModifyArb(std::size_t index, const ARBORDER& a)
{
    m_t.FromRecord(a);
    // A non-negative m_nModify puts the dialog in modify mode: it changes the caption, locks the
    // account and ratios, and stops quotes from rewriting the order spread.
    m_t.m_nModify = static_cast<int>(index);
    // With this unset, ShowAll selects the first link entry, and quote pushes leave the trigger
    // box alone.
    m_bLinked = false;
}

BOOL CArbitrageOrderDlg::OnInitDialog()
{
    CContractEntryDlg::OnInitDialog();
    // This blocks OnCommand reactions to the combo and text writes made below.
    m_bShowing = true;
    auto* acc = static_cast<CComboBox*>(GetDlgItem(IDC_AO_ACCOUNT));
    for (std::size_t i = 0; i < m_model.AccountCount(); ++i) {
        const TRADEACCOUNT a = m_model.AccountAt(i);
        acc->AddString(FieldText(a.szInvestor).c_str());
        // The combo items and the key vector are filled in step, so index i names the same account
        // in both.
        m_arrAccountKeys.push_back(TRADEACCOUNTKEY::Of(a));
    }
    // With no accounts, m_nAccount stays negative and nothing is selected, and Submit then refuses
    // to send.
    if (m_nAccount < 0 && m_model.AccountCount() > 0)
        m_nAccount = 0;
    acc->SetCurSel(m_nAccount);
    auto* dir = static_cast<CComboBox*>(GetDlgItem(IDC_AO_DIRECTION));
    dir->AddString("买 - 卖");
    dir->AddString("卖 - 买");
    auto* off = static_cast<CComboBox*>(GetDlgItem(IDC_AO_OFFSET));
    for (int k = 0; k < kArbOffsetKinds; ++k)
        off->AddString(ArbOffsetName(k));
    auto* link = static_cast<CComboBox*>(GetDlgItem(IDC_AO_LINK));
    link->AddString("不联动");
    link->AddString("与行情联动");
    auto* cmp = static_cast<CComboBox*>(GetDlgItem(IDC_AO_COMPARE));
    cmp->AddString("<=");
    cmp->AddString(">=");
    const bool modify = m_t.m_nModify >= 0;
    // a trigger turned on again compares as the ticket opened: the record's way, a new order's "<="
    m_bySavedComparison = m_t.m_byComparison;
    if (modify) {
        SetWindowText("套利单修改");
        SetDlgItemText(IDC_AO_ORDER, "修改");
        // the legs and the account stay those of the record
        for (UINT id : {IDC_AO_ACCOUNT, IDC_AO_RATIO_A, IDC_AO_RATIO_B})
            GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
    }
    // The quotes are refreshed before a new order's trigger is seeded, so HaveSpreads and
    // OrderSpread read current prices. Without spreads, both boxes stay as they were.
    m_t.RefreshQuotes();
    if (!modify) {
        // a new order starts with its trigger on the spread, set from the order spread
        m_t.m_abChecked[CArbTicket::C_TRIGGER] = true;
        if (m_t.HaveSpreads())
            m_t.m_strSpread = m_t.m_astrCond[CArbTicket::C_TRIGGER] = FormatBoxPrice(m_t.OrderSpread(), m_t.Decimals());
    }
    // m_bShowing is cleared here because ShowAll sets and clears it itself, and because ShowUnits
    // and RefreshQuote must run normally.
    m_bShowing = false;
    ShowAll();
    RefreshQuote();
    GetDlgItem(IDC_AO_UNITS)->SetFocus();
    // FALSE keeps the focus that was just put on the units box.
    return FALSE;
}

// Writes every control from the ticket. A condition's box is shown only while its check is on, and
// the side label and comparison combo only while the trigger is on.
void CArbitrageOrderDlg::ShowAll()
{
    m_bShowing = true;
    for (int k = 0; k < 2; ++k) {
        const ARBLEG& l = m_t.Leg(k);
        SetDlgItemText(k ? IDC_AO_LEG_B : IDC_AO_LEG_A, FieldText(l.szCode).c_str());
        SetDlgItemText(k ? IDC_AO_RATIO_B : IDC_AO_RATIO_A, std::to_string(l.nLots).c_str());
    }
    static_cast<CComboBox*>(GetDlgItem(IDC_AO_DIRECTION))->SetCurSel(m_t.m_byDirection);
    static_cast<CComboBox*>(GetDlgItem(IDC_AO_OFFSET))->SetCurSel(m_t.m_byOffsetKind);
    static_cast<CComboBox*>(GetDlgItem(IDC_AO_LINK))->SetCurSel(m_bLinked ? 1 : 0);
    static_cast<CComboBox*>(GetDlgItem(IDC_AO_COMPARE))->SetCurSel(m_t.m_byComparison);
    SetDlgItemText(IDC_AO_UNITS, m_t.m_strUnits.c_str());
    SetDlgItemText(IDC_AO_SPREAD, m_t.m_strSpread.c_str());
    // Direction 0 gets the first side label and direction 1 the second, matching the leg labels in
    // the template.
    SetDlgItemText(IDC_AO_TRIGGER_SIDE, m_t.m_byDirection ? "看跌" : "看涨");
    for (UINT c = 0; c < CArbTicket::C_COUNT; ++c) {
        CheckDlgButton(static_cast<int>(IDC_AO_CHECK_FIRST + c), m_t.m_abChecked[c] ? 1 : 0);
        SetDlgItemText(IDC_AO_BOX_FIRST + c, m_t.m_astrCond[c].c_str());
        GetDlgItem(static_cast<int>(IDC_AO_BOX_FIRST + c))->ShowWindow(m_t.m_abChecked[c] ? SW_SHOW : SW_HIDE);
    }
    const bool trig = m_t.m_abChecked[CArbTicket::C_TRIGGER];
    GetDlgItem(IDC_AO_TRIGGER_SIDE)->ShowWindow(trig ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_AO_COMPARE)->ShowWindow(trig ? SW_SHOW : SW_HIDE);
    m_bShowing = false;
    // This runs after m_bShowing is cleared, so the units label reflects the state just shown.
    ShowUnits();
}

// Reads back only the free-text boxes, the checks, the comparison and the account. Direction,
// offset and link are read in OnCommand.
void CArbitrageOrderDlg::ReadBoxes()
{
    m_t.m_strUnits = Text(*this, IDC_AO_UNITS);
    m_t.m_strSpread = Text(*this, IDC_AO_SPREAD);
    for (UINT c = 0; c < CArbTicket::C_COUNT; ++c) {
        m_t.m_abChecked[c] = IsDlgButtonChecked(static_cast<int>(IDC_AO_CHECK_FIRST + c)) != 0;
        m_t.m_astrCond[c] = Text(*this, IDC_AO_BOX_FIRST + c);
    }
    const int cmp = static_cast<CComboBox*>(GetDlgItem(IDC_AO_COMPARE))->GetCurSel();
    // Selection 1 maps to 1, and any other value maps to 0, including no selection (-1).
    m_t.m_byComparison = cmp == 1 ? 1 : 0;
    m_nAccount = static_cast<CComboBox*>(GetDlgItem(IDC_AO_ACCOUNT))->GetCurSel();
}

void CArbitrageOrderDlg::ShowUnits()
{
    // -1 means the count could not be worked out, and the label is then left empty.
    LONG units = -1;
    if (m_nAccount >= 0 && static_cast<std::size_t>(m_nAccount) < m_model.AccountCount() && m_t.HasLeg(0) &&
        m_t.HasLeg(1)) {
        double ra = 0, rb = 0;
        const std::size_t ai = static_cast<std::size_t>(m_nAccount);
        // The count needs both legs' margin rates. If either request returns 0, no number is
        // shown.
        if (m_model.Margins().RequestMarginRate(ai, static_cast<int>(m_t.Leg(0).dwQuote) - 1, ra) != 0 &&
            m_model.Margins().RequestMarginRate(ai, static_cast<int>(m_t.Leg(1).dwQuote) - 1, rb) != 0)
            units = m_t.OpenableUnits(m_model.AccountAt(ai).dAvailable, ra, rb);
    }
    SetDlgItemText(IDC_AO_UNITS_TEXT, units >= 0 ? ("可开份数:" + std::to_string(units)).c_str() : "");
}

void CArbitrageOrderDlg::RefreshQuote()
{
    // May be called before the window exists or after it is gone, and then touches nothing. Failed
    // quotes blank both spread boxes.
    if (!GetSafeHwnd() || !m_t.RefreshQuotes()) {
        if (GetSafeHwnd()) {
            SetDlgItemText(IDC_AO_BUYSPREAD, "");
            SetDlgItemText(IDC_AO_SELLSPREAD, "");
        }
        return;
    }
    const BYTE d = m_t.Decimals();
    SetDlgItemText(IDC_AO_BUYSPREAD, FormatBoxPrice(m_t.BuySpread(), d).c_str());
    SetDlgItemText(IDC_AO_SELLSPREAD, FormatBoxPrice(m_t.SellSpread(), d).c_str());
    // the order spread, and while linked the trigger spread, follow the quote
    if (m_t.m_nModify < 0) {
        const std::string spread = FormatBoxPrice(m_t.OrderSpread(), d);
        SetDlgItemText(IDC_AO_SPREAD, spread.c_str());
        // The trigger box follows the quote only while the link is on and the first condition is
        // checked. The text comparison skips rewriting a value that has not changed.
        if (m_bLinked && IsDlgButtonChecked(static_cast<int>(IDC_AO_CHECK_FIRST)) &&
            Text(*this, IDC_AO_BOX_FIRST) != spread)
            SetDlgItemText(IDC_AO_BOX_FIRST, spread.c_str());
    }
}

bool CArbitrageOrderDlg::Submit()
{
    // Typed text must reach the ticket before it is checked and collected.
    ReadBoxes();
    std::string error;
    int focus = 0;
    ORDERDLGVALUES v;
    v.nKind = OK_ARB;
    v.nSendMode = SM_SEND;
    v.nAccount = m_nAccount;
    // The key is copied only for an index inside the key vector. A negative account is rejected
    // just below.
    if (m_nAccount >= 0 && static_cast<std::size_t>(m_nAccount) < m_arrAccountKeys.size())
        v.account = m_arrAccountKeys[static_cast<std::size_t>(m_nAccount)];
    v.nModifyIndex = m_t.m_nModify;
    if (m_nAccount < 0) {
        AfxMessageBox("没有登录的交易帐户!");
        return false;
    }
    // A nonzero return means Collect failed. focus names the control to return to, and 0 means
    // none.
    if (m_t.Collect(v.arb, error, focus) != 0) {
        AfxMessageBox(error.c_str());
        if (CWnd* w = focus ? GetDlgItem(focus) : nullptr)
            w->SetFocus();
        return false;
    }
    // The callback can veto the order, and then the dialog stays open. The base OnOK, which closes
    // it, runs only after acceptance.
    if (m_fnOk && !m_fnOk(v))
        return false;
    CContractEntryDlg::OnOK();
    return true;
}

void CArbitrageOrderDlg::OnOK()
{
    // as on the other tickets: Enter acts as the order button it was pressed on, else cancels
    CWnd* f = GetFocus();
    // The control that has focus is mapped to an order button, so Enter submits only when that
    // button is the order button.
    if (OrderTicketOkButton(f ? f->GetDlgCtrlID() : 0) == static_cast<int>(IDC_AO_ORDER))
        Submit();
    else
        OnCancel();
}

BOOL CArbitrageOrderDlg::PreTranslateMessage(MSG* pMsg)
{
    // the legs are given, never typed: the keys are the dialog's, as on the order ticket
    if (TicketKeyTaken(*pMsg, [this](int id, bool up) {
            // Typed text is read first so the step applies to the value currently in the box.
            ReadBoxes();
            const int field = OrderTicketFieldOfBox(id);
            m_t.StepBox(field, up);
            // a stepped order spread is the user's: the quote no longer moves it
            if (field == 4)
                m_bLinked = false;
            // After the step, the whole box is redrawn and its text selected, so typing replaces
            // the new value.
            ShowAll();
            if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id)))
                e->SetSel(0, -1);
        }))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CArbitrageOrderDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Notifications raised by code that is filling controls are not handled here, which keeps
    // ReadBoxes from overwriting the ticket part-way through a redraw.
    if (m_bShowing)
        return CDialog::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_AO_ORDER:
        Submit();
        return TRUE;
    case IDC_AO_DIRECTION:
    case IDC_AO_OFFSET:
    case IDC_AO_LINK:
    case IDC_AO_ACCOUNT:
        // Any of the four combos re-reads all of them, so one handler keeps direction, offset,
        // link and account consistent.
        if (code == CBN_SELCHANGE) {
            ReadBoxes();
            const BYTE was = m_t.m_byDirection;
            // Selection 1 means direction 1, and anything else, including no selection, means 0.
            m_t.m_byDirection =
                static_cast<BYTE>(static_cast<CComboBox*>(GetDlgItem(IDC_AO_DIRECTION))->GetCurSel() == 1);
            // the trigger's comparison follows the side: a buy spread "<=", a sell spread ">="
            if (m_t.m_byDirection != was && m_t.m_abChecked[CArbTicket::C_TRIGGER])
                m_t.m_byComparison = m_t.m_byDirection;
            const int off = static_cast<CComboBox*>(GetDlgItem(IDC_AO_OFFSET))->GetCurSel();
            // With no offset selected, the first kind is used.
            m_t.m_byOffsetKind = static_cast<BYTE>(off >= 0 ? off : 0);
            m_bLinked = static_cast<CComboBox*>(GetDlgItem(IDC_AO_LINK))->GetCurSel() == 1;
            ShowAll();
            RefreshQuote();
        }
        // Other notifications from these combos are swallowed.
        return TRUE;
    case IDC_AO_RATIO_A:
    case IDC_AO_RATIO_B:
        if (code == EN_CHANGE) {
            // Non-numeric text gives atol 0. ShowAll's own ratio writes never reach here, because
            // m_bShowing is set while it runs.
            m_t.SetRatio(id == IDC_AO_RATIO_B ? 1 : 0, std::atol(Text(*this, id).c_str()));
            ShowUnits();
        }
        return TRUE;
    default:
        if (id >= IDC_AO_CHECK_FIRST && id < IDC_AO_CHECK_FIRST + CArbTicket::C_COUNT) {
            ReadBoxes();
            const int c = static_cast<int>(id - IDC_AO_CHECK_FIRST);
            // a stop starts one step beyond the trigger spread, on the side that loses
            if (m_t.m_abChecked[c] && m_t.m_astrCond[c].empty() &&
                (c == CArbTicket::C_STOPLOSS || c == CArbTicket::C_TAKEPROFIT)) {
                const double base = std::atof(m_t.m_astrCond[CArbTicket::C_TRIGGER].c_str());
                // For a buy (direction 0) with trigger 12.5 and a step of 0.5, a stop-loss starts
                // at 12.0 and a take-profit at 13.0. For a sell the two swap. An empty trigger box
                // counts as 0.
                const bool below = (c == CArbTicket::C_STOPLOSS) == (m_t.m_byDirection == 0);
                m_t.m_astrCond[c] = FormatBoxPrice(below ? base - m_t.Step() : base + m_t.Step(), m_t.Decimals());
            }
            if (m_t.m_abChecked[c] && c == CArbTicket::C_TRIGGER) {
                // A trigger turned on with an empty box takes the order spread box's text, and its
                // comparison returns to the value saved when the dialog opened.
                if (m_t.m_astrCond[c].empty())
                    m_t.m_astrCond[c] = Text(*this, IDC_AO_SPREAD);
                m_t.m_byComparison = m_bySavedComparison;
            }
            // Unchecking keeps the box's text and only hides the box.
            ShowAll();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
}
