// The trade bar's settings: the settings sheet and what the bar takes from it, the keypad mode
// with its quick menu and quick-order dialog, and the keypad order's send.
#include "market/FutVariety.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/core/DialogChoices.h"
#include "pages/core/ProgramPaths.h"
#include "trading/ui/OrderDlg.h"
#include "trading/ui/QuickOrderDlg.h"
#include "trading/ui/QuickTradeMenuDlg.h"
#include "trading/ui/TradeBar.h"
#include "trading/ui/TradeConfigSheet.h"

#include <QDir>

#include <cstdlib>
#include <cstring>

namespace {
// Returns the home directory, or the working directory with a trailing "/" when none is set, so
// callers can append a file name straight to it.
std::string HomeDir(const PROGRAMPATHS& paths)
{
    std::string h = paths.strHomeDir.c_str();
    return h.empty() ? QDir::currentPath().toStdString() + "/" : h;
}
} // namespace

// Spreads the 27-byte block over the one-key settings, the dialog choices, the engine's settings,
// the row actions and the model's bar settings. Most bytes are switches (nonzero means on). Bytes
// 4, 5 and 19 each feed both the one-key defaults and the bar's stops, and byte 2 feeds both the
// engine and the actions.
void CTradeBar::ApplyTaBase(const std::array<BYTE, 27>& b)
{
    m_bMultiAccountOrders = b[9] != 0;
    // the one-key orders' switches
    ONEKEYSETTINGS& s = m_pOneKey->m_set;
    s.bConfirm = b[0] != 0;
    s.bDefaultStopLoss = b[4] != 0;
    s.bDefaultTakeProfit = b[5] != 0;
    s.bKeyboard = b[14] != 0;
    s.bDefaultTrail = b[19] != 0;
    DialogChoices().bKeepOrderDlgOpen = b[11];
    TRADESETTINGS& core = m_pModel->Core().m_set;
    core.bOrderConfirm = b[1] != 0;
    core.bCancelConfirm = b[2] != 0;
    // a cancel of an order held for the opening is a cancel too
    m_pActions->SetSettings({b[2] != 0, b[3] != 0, b[22] != 0});
    // The bar settings are a copy: the changes below reach the model only through the SetSettings
    // call at the end.
    TRADEBARSETTINGS bar = m_pModel->Settings();
    bar.bSendReverseTogether = b[6] != 0;
    // the simple ticket's opening orders take the one-key default stops
    bar.bDefaultStops = b[20] != 0;
    bar.bStopTrail = b[19] != 0;
    bar.bStopLoss = b[4] != 0;
    bar.bStopProfit = b[5] != 0;
    // performance mode: the order table grows in larger steps
    core.nOrderReserve = b[18] ? 12000 : 3000;
    // Font sizes 0 to 2 pass through unchanged; any larger byte, such as 7, falls back to 0.
    for (CTradeInfoDlg* l : {m_pList.get(), m_pOrderList.get()})
        if (l)
            l->SetFontSize(b[kTaBaseFont] <= 2 ? b[kTaBaseFont] : 0);
    // The single risk byte sets the formula for both the rows and the gateway, so the two always
    // agree.
    m_pModel->Rows().m_bAltRisk = b[kTaBaseRisk] != 0;
    m_pModel->Gateway().m_bRiskFormula = b[kTaBaseRisk] != 0;
    bar.bOnekeyAutoDel = b[12] != 0;
    // The numeric one-key, auto-delete and focus values come from the trade ini, not from the
    // block.
    const TRADESYSTEMVALUES v = TRADESYSTEMVALUES::Load(m_pModel->TradeIni());
    s.nPriceMoreDots = v.nPriceMoreDots;
    s.nGuajiaMoreDots = v.nGuajiaMoreDots;
    bar.nOnekeyAutoDelSecs = v.nOnekeyAutoDelSecs;
    bar.nWtFocus = v.nWtFocus;
    m_pModel->SetSettings(bar);
    if (m_pQuickOrder) {
        m_pQuickOrder->m_nMaskDigits = v.nPriceMaskDigits;
        // The default variety is zeroed first, so a code not found in the variety list leaves no
        // default instead of the previous one.
        std::memset(m_pQuickOrder->m_abDefaultVariety, 0, 4);
        const int var = FindVarietyByCode(Services().Market().FutVarieties(), KbdVarietyCode(v.strKbdVariety));
        if (var >= 0)
            std::memcpy(m_pQuickOrder->m_abDefaultVariety,
                        &Services().Market().FutVarieties()[static_cast<std::size_t>(var)].dwKey, 4);
    }
}

// Seeds the sheet's edit record from the frame's block and settings, the files under the home
// directory and the trade ini. After the sheet closes, the hot keys are kept whatever the result,
// and everything else only on OK.
void CTradeBar::OpenSettings(const std::string& caption)
{
    IFrameServices* f = Services().Frame();
    TRADESETTINGSEDIT e;
    if (f)
        e.block = f->TaBase();
    e.strBlockFile = HomeDir(Services().Paths()) + "TaBaseCfg.dat";
    e.strTradeIni = m_pModel->TradeIni();
    e.values = TRADESYSTEMVALUES::Load(e.strTradeIni);
    e.strHotKeys = m_strOnekeyHot;
    e.bSoundOff = f && f->Settings().bSoundOff;
    e.strVarietyFile = HomeDir(Services().Paths()) + kFutVarietyFile;
    const bool wasQuick = m_bQuickMode;
    CTradeConfigSheet sheet(caption, e, this);
    const bool ok = sheet.DoModal() == IDOK;
    // the hot keys change as they are typed
    m_strOnekeyHot = e.strHotKeys;
    if (f)
        f->Settings().strOnekeyHot = e.strHotKeys;
    if (ok) {
        // Compared before SetTaBase replaces the frame's block, because after that the old risk
        // byte is gone.
        const bool riskChanged = f && f->TaBase()[kTaBaseRisk] != e.block[kTaBaseRisk];
        if (f) {
            f->SetTaBase(e.block);
            f->Settings().bSoundOff = e.bSoundOff ? 1 : 0;
        }
        ApplyTaBase(e.block);
        // Byte 8 is the keypad switch; the mode changes only when it differs from its value before
        // the sheet opened.
        const bool quick = e.block[8] != 0;
        if (quick != wasQuick)
            SetQuickMode(quick);
        // A shown page of -1 is relabelled as page 0.
        Relabel(m_pModel->Lists().ShownPage() < 0 ? 0 : m_pModel->Lists().ShownPage());
        LayoutControls();
        FillPage(m_pModel->Lists().ShownPage(), true);
        // the funds page shows the risk by the new formula once the funds come again
        if (riskChanged && m_pModel->Lists().ShownPage() == IP_FUNDS)
            m_pModel->QueryAccounts(0, true, 0xFFFF);
    }
    // On both OK and cancel, the current account is selected again and the focus goes back to the
    // page.
    m_pModel->SelectAccount(m_pModel->CurrentAccount());
    FocusVisiblePage();
}

void CTradeBar::OnSetupButton(UINT, int) { OpenSettings("下单设置"); }

void CTradeBar::OnNextAccount(UINT, int)
{
    const std::size_t n = m_pModel->AccountCount();
    // Steps to the next account and wraps: with 3 accounts, index 2 goes to 0. With no accounts,
    // only the page is refilled.
    if (n)
        m_pModel->SelectAccount((m_pModel->CurrentAccount() + 1) % n);
    FillPage(m_pModel->Lists().ShownPage(), true);
}

void CTradeBar::SetQuickMode(bool on)
{
    m_bQuickMode = on;
    auto* tabs = GetDlgItem(IDC_TB_TABS);
    if (on) {
        // the one-key strip goes with the lists
        static_cast<CButton*>(GetDlgItem(IDC_TB_ONEKEY))->SetCheck(0);
        tabs->ShowWindow(SW_HIDE);
        // Each dialog is made once and then kept; a failed Create drops it, so the next switch-on
        // tries again.
        if (!m_pQuickMenu) {
            m_pQuickMenu = std::make_unique<CQuickTradeMenuDlg>(*this);
            if (!m_pQuickMenu->Create(this))
                m_pQuickMenu.reset();
        }
        if (!m_pQuickOrder) {
            m_pQuickOrder = std::make_unique<CQuickOrderDlg>(*this);
            if (!m_pQuickOrder->Create(this))
                m_pQuickOrder.reset();
            else
                ApplyTaBase(Services().Frame() ? Services().Frame()->TaBase() : std::array<BYTE, 27>{});
        }
        ShowQuickMenu();
        return;
    }
    if (m_pQuickMenu)
        m_pQuickMenu->ShowWindow(SW_HIDE);
    if (m_pQuickOrder)
        m_pQuickOrder->ShowWindow(SW_HIDE);
    tabs->ShowWindow(SW_SHOW);
    m_nViewMode = 1;
    const int page = m_pModel->Lists().ShownPage();
    // The shown page is set to -1 before SetPage restores the previous page, or page 0 when none
    // was shown.
    m_pModel->Lists().SetShownPage(-1);
    SetPage(page < 0 ? 0 : page);
    LayoutControls();
}

void CTradeBar::ShowQuickOrder(int direction)
{
    // A direction the dialog refuses leaves the view mode and the layout as they were.
    if (!m_pQuickOrder || !m_pQuickOrder->SetDirection(direction))
        return;
    m_nViewMode = 3;
    LayoutControls();
}

bool CTradeBar::ConfirmAndSendOrder()
{
    CQuickOrderDlg* q = m_pQuickOrder.get();
    // A missing dialog also gives -1, but only an existing dialog reports it on the message line.
    const long account = q ? q->AccountIndex() : -1;
    if (account < 0) {
        // the form's account has left: the order goes to no other
        if (q)
            ShowMessageLine("下单帐户已退出!", 0x0000FF);
        return false;
    }
    // The fields are read as text, so text with no leading number gives 0, and that 0 is passed on
    // to SendQuickOrder.
    const double price = std::atof(q->GetDlgItemText(IDC_QO_PRICE).c_str());
    const long lots = std::atol(q->GetDlgItemText(IDC_QO_LOTS).c_str());
    const bool sent =
        m_pModel->Orders().SendQuickOrder(static_cast<std::size_t>(account), q->m_abKey, q->m_strCode, q->m_bDecimals,
                                          q->m_nDirection, price, lots, q->m_bSpeculation);
    // The page refills only when the model reports the order as sent.
    if (sent)
        FillPage(m_pModel->Lists().ShownPage(), true);
    return sent;
}
