/*
 * Owns the frame's alert list, alert settings and watched-products windows, and routes commands,
 * update handlers and close steps to them through static id tables. At creation the alert file is
 * loaded into the live list and the hidden alert list is made; after each push, RunPriceAlerts
 * checks the live list and appends the fired rows. The settings and watch windows are made on
 * demand, reused while their window exists, and released by their close step or by CloseWindows.
 * The watch window's result rewrites the status-bar quote entries and, when any changed, rebinds,
 * refreshes, saves and resends the care list.
 */
#include "app/AlertsController.h"
#include "app/AlertDlgs.h"
#include "app/MainFrame.h"
#include "app/PageArea.h"
#include "app/PageKinds.h"
#include "app/WatchSettingDlg.h"
#include "market/CareList.h"
#include "market/StatusBarQuotes.h"
#include "market/StockTables.h"
#include "pages/CurrentSecurity.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Codec.h"
#include "platform/core/IdTable.h"
#include "quotes/core/PriceAlerts.h"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace {

// Reads as off when there is no main frame, for both the quote-key source and the settings dialog.
bool AlertSwitchOn() { return g_pMainFrame && g_pMainFrame->Settings().bAlertOn; }

} // namespace

CAlertsController::CAlertsController(CMainFrame& frame, CPageArea& pages) : CFrameController(frame, pages) {}

CAlertsController::~CAlertsController() = default;

void CAlertsController::OpenWatchSettings(int slot)
{
    // A window already open is only shown again, and the slot argument is then ignored.
    if (m_pWatchDlg && m_pWatchDlg->GetSafeHwnd()) {
        m_pWatchDlg->ShowWindow(SW_SHOW);
        return;
    }
    std::array<WatchedProduct, 3> cur;
    for (int k = 0; k < 3; ++k) {
        // The dialog starts from the 3 status-bar entries, taking 10 key bytes and the 8-byte name
        // of each.
        std::memcpy(cur[static_cast<std::size_t>(k)].abKey.data(),
                    m_frame.Services().StatusQuotes().aStatusQuotes[k].abKey, 10);
        cur[static_cast<std::size_t>(k)].strShort =
            FieldToUtf8(m_frame.Services().StatusQuotes().aStatusQuotes[k].szName, 8);
    }
    m_pWatchDlg = std::make_unique<CWatchSettingDlg>(slot, cur, &m_frame);
    // A failed creation drops the dialog, so the next call starts afresh.
    if (!m_pWatchDlg->CreateModeless()) {
        m_pWatchDlg.reset();
        return;
    }
    m_pWatchDlg->ShowWindow(SW_SHOW);
}

void CAlertsController::OnWatchSettings(UINT)
{
    // opened from a status-bar pane's menu: that pane's product is checked
    const int slot = m_frame.m_nStatusMenuEntry;
    // The menu entry is reset to -1 after reading, so a later open from elsewhere does not reuse
    // it.
    m_frame.m_nStatusMenuEntry = -1;
    OpenWatchSettings(slot);
}

void CAlertsController::StepWatchClosed(UINT code, LPARAM)
{
    if (!m_pWatchDlg)
        return;
    // Only a close carrying STEP_FLAG applies the choice; either way, the dialog is released at
    // the end.
    if (code & STEP_FLAG) {
        bool changed = false;
        for (int k = 0; k < 3; ++k) {
            const WatchedProduct& p = m_pWatchDlg->m_aProducts[static_cast<std::size_t>(k)];
            StatusQuoteEntry& e = m_frame.Services().StatusQuotes().aStatusQuotes[k];
            const std::string name = Utf8ToGbk(p.strShort);
            char field[9] = {};
            // The GBK name is cut to its first 8 bytes in a zero-filled 9-byte field, so the
            // comparison and the copy both use szName's 9 bytes.
            std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), 8));
            if (std::memcmp(e.abKey, p.abKey.data(), 10) == 0 && std::memcmp(e.szName, field, 9) == 0)
                continue;
            std::memset(&e, 0, sizeof e);
            // A changed entry is cleared, and its indexes are set to -1 until binding sets them
            // again.
            e.nCodeIndex = e.nHqIndex = -1;
            std::memcpy(e.abKey, p.abKey.data(), 10);
            std::memcpy(e.szName, field, 9);
            changed = true;
        }
        if (changed) {
            ::BindStatusQuotes(m_frame.Services().StatusQuotes(), m_frame.Services().Securities(), true);
            ::BindStatusQuotes(m_frame.Services().StatusQuotes(), m_frame.Services().Securities(), false);
            m_frame.RefreshStatusQuotes();
            SaveCarePzIfChanged(m_frame.Services().StatusQuotes(), m_frame.Services().Paths().strCfgFile.c_str());
            if (CMarketLink* link = m_frame.Link(); link && link->IsConnected())
                link->SendCareList(1);
        }
    }
    m_pWatchDlg.reset();
}

void CAlertsController::CreateAlertWindows()
{
    PriceAlerts().aAlerts =
        LoadPriceAlerts(std::string(m_frame.Services().Paths().strHomeDir.c_str()) + "PredictAlert.dat");
    PriceAlerts().bDirty = 0;
    m_pAlertList = std::make_unique<CAlertListDlg>(&m_frame);
    if (!m_pAlertList->CreateHidden())
        m_pAlertList.reset();
    // with the switch on, the alert securities join the subscription
    static bool registered = false;
    // The static flag adds the key source once per process. The lambda reads the switch and the
    // live list on every call, so later edits and toggles take effect.
    if (!registered) {
        registered = true;
        AddExtraQuoteKeySource([] {
            if (!AlertSwitchOn())
                return;
            for (const PriceAlertRec& a : PriceAlerts().aAlerts)
                AddExtraQuoteKey(Securities(), a.abKey);
        });
    }
}

void CAlertsController::RunPriceAlerts()
{
    // Nothing is checked when the switch is off, the list is empty, or the alert list window could
    // not be created.
    if (!m_frame.Settings().bAlertOn || PriceAlerts().aAlerts.empty() || !m_pAlertList)
        return;
    std::vector<AlertRow> rows;
    {
        // Checking runs under the tables' lock; rows are added to the window after the lock is
        // released.
        std::lock_guard<std::recursive_mutex> lk(SecurityTablesMutex());
        rows = CheckPriceAlerts(m_frame.Services().Securities(), PriceAlerts().aAlerts);
    }
    for (const AlertRow& r : rows)
        m_pAlertList->AddAlertRow(r);
}

void CAlertsController::OnAlertSwitch(UINT)
{
    m_frame.Settings().bAlertOn = !m_frame.Settings().bAlertOn;
    if (!m_frame.Settings().bAlertOn && m_pAlertList)
        m_pAlertList->ShowWindow(SW_HIDE);
    // Posted in both directions, so the subscription gains or drops the alert securities.
    m_frame.PostMessage(WM_STARTUP_STEP, STEP_EXTRA_QUOTES, 0);
}

void CAlertsController::UpdateAlertSwitch(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_frame.Settings().bAlertOn ? 1 : 0); }

void CAlertsController::OpenAlertSettings()
{
    if (!m_pAlertSet || !m_pAlertSet->GetSafeHwnd()) {
        // A new dialog opens on the active view's current security, which may be null.
        const STOCKCODE* rec = CurrentStockOf(m_pages.ActiveView());
        m_pAlertSet = std::make_unique<CAlertSetDlg>(rec, &m_frame);
        m_pAlertSet->m_pfnAlertOn = &AlertSwitchOn;
        if (!m_pAlertSet->CreateModeless()) {
            m_pAlertSet.reset();
            return;
        }
    }
    m_pAlertSet->ShowWindow(SW_SHOW);
}

void CAlertsController::OnAlertSettings(UINT) { OpenAlertSettings(); }

void CAlertsController::OnAlertList(UINT)
{
    if (m_pAlertList && !m_pAlertList->IsWindowVisible())
        m_pAlertList->ShowWindow(SW_SHOW);
}

void CAlertsController::StepAlertSetClosed(UINT, LPARAM) { m_pAlertSet.reset(); }

void CAlertsController::CloseWindows()
{
    m_pAlertSet.reset();
    m_pWatchDlg.reset();
}

BOOL CAlertsController::OnCommand(UINT id, LPARAM)
{
    using Handler = void (CAlertsController::*)(UINT);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_WATCH_SETTINGS, &CAlertsController::OnWatchSettings},
        {ID_ALERT_SWITCH, &CAlertsController::OnAlertSwitch},
        {ID_ALERT_SETTINGS, &CAlertsController::OnAlertSettings},
        {ID_ALERT_LIST, &CAlertsController::OnAlertList},
    };
    // CallIdHandler reports whether an id matched, and that becomes the BOOL result.
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}

BOOL CAlertsController::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    using Handler = void (CAlertsController::*)(CCmdUI*);
    static constexpr IdHandler<Handler> kUpdates[] = {
        {ID_ALERT_SWITCH, &CAlertsController::UpdateAlertSwitch},
    };
    return CallIdHandler(kUpdates, this, pCmdUI->m_nID, pCmdUI) ? TRUE : FALSE;
}

BOOL CAlertsController::OnStep(UINT code, LPARAM lParam)
{
    using Handler = void (CAlertsController::*)(UINT, LPARAM);
    static constexpr IdHandler<Handler> kSteps[] = {
        {KIND_WATCH_SETTING, &CAlertsController::StepWatchClosed},
        {KIND_ALERT_SET, &CAlertsController::StepAlertSetClosed},
    };
    // STEP_FLAG is masked off for the lookup, but the full code is passed on so a handler can test
    // it.
    return CallIdHandler(kSteps, this, code & ~STEP_FLAG, code, lParam) ? TRUE : FALSE;
}
