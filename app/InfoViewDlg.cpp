/*
 * Runs the company-information viewer and the request path behind it. ShowF10Info reads the local
 * copy and drops a damaged one, then shows whatever is held. It then sends a request carrying the
 * newest held item's date and time, noting under the security's 7-byte key which window asked. The
 * answer comes back through m_stockInfo's callback into SaveF10Packet, which stores it, finds the
 * asking window again by key and refreshes the viewer. The viewer is hidden, not destroyed, when
 * closed.
 */
#include "app/InfoViewDlg.h"

#include "pages/core/ProgramPaths.h"
#include "app/MainFrame.h"
#include "pages/MainFrameFiles.h"
#include "comm/BvComm.h"
#include "market/Log.h"
#include "program/ProgramLookups.h"
#include "platform/core/Codec.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

// Returns null when there is no main frame.
CInfoViewDlg* FrameInfoView() { return g_pMainFrame ? g_pMainFrame->InfoView() : nullptr; }

namespace {

void RegisterInfoViewTemplate()
{
    if (FindDialogTemplate(IDD_INFO_VIEW))
        return;
    RegisterDialogTemplate(
        IDD_INFO_VIEW,
        DialogTemplate{"资讯",
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                       420,
                       300,
                       {{IDC_INFO_LIST, "list", "", WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL, 4, 4, 412, 70},
                        {IDC_INFO_TEXT, "edit", "", WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 4,
                         78, 412, 218}}});
}

} // namespace

CInfoViewDlg::CInfoViewDlg()
    : CDialog(IDD_INFO_VIEW, nullptr),
      m_itemTexts(MarketData(),
                  [this](const CBvEvent& ev) {
                      OnItemTextAnswer(reinterpret_cast<const BYTE*>(ev.strPacket.data()), ev.strPacket.size());
                  }),
      m_stockInfo(MarketData(), [this](const CBvEvent& ev) {
          SaveF10Packet(reinterpret_cast<const BYTE*>(ev.strPacket.data()), ev.strPacket.size(), *this);
      })
{
    RegisterInfoViewTemplate();
}

void CInfoViewDlg::NoteStockInfoOwner(const BYTE* key7, CWnd* pOwner)
{
    // Keyed by all 7 bytes; a later request for the same security replaces the earlier owner. The
    // handle is stored rather than the pointer, so a window that has gone can be detected.
    m_aInfoOwners[std::string(reinterpret_cast<const char*>(key7), 7)] = pOwner ? pOwner->GetSafeHwnd() : 0;
}

HWND CInfoViewDlg::StockInfoOwner(const BYTE* key7) const
{
    const auto it = m_aInfoOwners.find(std::string(reinterpret_cast<const char*>(key7), 7));
    return it == m_aInfoOwners.end() ? 0 : it->second;
}

BOOL CInfoViewDlg::Create(CWnd* pParent)
{
    m_pParentWnd = pParent;
    return CreateFromTemplate(pParent);
}

BOOL CInfoViewDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    BuildMenuBar();
    return TRUE;
}

void CInfoViewDlg::OnSize(UINT, int cx, int cy) { LayoutControls(cx, cy); }

void CInfoViewDlg::ShowCompanyInfoList(const BYTE* key7, const StockInfo& info, CWnd* pOwner)
{
    // Showing the same security again keeps the selected item; a different security starts at the
    // first item.
    const bool same = m_bMode == 8 && std::memcmp(m_abKey, key7, 7) == 0;
    const int before = same ? m_nSelected : 0;
    SetView(VIEW_COMPANY);
    m_bMode = 8;
    std::memcpy(m_abKey, key7, 7);
    m_hOwner = pOwner ? pOwner->m_hWnd : 0;
    m_info = info;
    std::string name;
    {
        // The security tables are locked only for the name lookup.
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        if (const STOCKCODE* rec = FindSecurityByCode(key7))
            name = FieldToUtf8(rec->szName, sizeof rec->szName);
    }
    // The caption takes key bytes 1..6, up to the first zero byte, followed by the security's
    // name.
    m_strCaption =
        "【公司资讯】" +
        std::string(reinterpret_cast<const char*>(key7 + 1), strnlen(reinterpret_cast<const char*>(key7 + 1), 6)) +
        " " + name;
    SetWindowText(m_strCaption.c_str());
    if (auto* l = dynamic_cast<CListBox*>(GetDlgItem(IDC_INFO_LIST))) {
        l->ResetContent();
        for (const InfoItem& it : m_info.aItems)
            l->AddString((InfoItemStamp(it) + "  " + InfoItemTitle(it)).c_str());
    }
    const int n = static_cast<int>(m_info.aItems.size());
    // Falls back to item 0 when the earlier selection lies past the end of the new list.
    ShowItem(before >= 0 && before < n ? before : 0);
    ShowWindow(SW_SHOW);
    if (CWnd* t = GetDlgItem(IDC_INFO_TEXT))
        t->SetFocus();
}

void CInfoViewDlg::ShowItem(int i)
{
    // Any index out of range, including on an empty list, clears the selection and the text.
    if (i < 0 || i >= static_cast<int>(m_info.aItems.size())) {
        m_nSelected = -1;
        m_strText.clear();
        SetDlgItemText(IDC_INFO_TEXT, "");
        return;
    }
    m_nSelected = i;
    const InfoItem& it = m_info.aItems[static_cast<std::size_t>(i)];
    if (auto* l = dynamic_cast<CListBox*>(GetDlgItem(IDC_INFO_LIST)))
        l->SetCurSel(i);
    // The item's text is converted from GBK to UTF-8 for the edit box.
    m_strText = GbkToUtf8(ItemText(m_info, it));
    SetWindowText((m_strCaption + "  " + InfoItemStamp(it) + " " + InfoItemTitle(it)).c_str());
    SetDlgItemText(IDC_INFO_TEXT, m_strText.c_str());
}

BOOL CInfoViewDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_INFO_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
        if (auto* l = dynamic_cast<CListBox*>(GetDlgItem(IDC_INFO_LIST)))
            m_nView == VIEW_LIST ? RequestListItem(l->GetCurSel()) : ShowItem(l->GetCurSel());
        return TRUE;
    }
    // Commands with notification code 0 are offered to OnNewsCommand before the base class sees
    // them.
    if (HIWORD(wParam) == 0 && OnNewsCommand(LOWORD(wParam)))
        return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

void CInfoViewDlg::OnCancel()
{
    // the viewer lives as long as the frame: closing hides it and gives the focus back
    ShowWindow(SW_HIDE);
    // the owner is found again by its handle: a page switch may have deleted it meanwhile
    if (m_hOwner && IsWindow(m_hOwner))
        if (CWnd* owner = CWnd::FromHandle(m_hOwner))
            owner->SetFocus();
}

int ShowF10Info(CWnd* pFrame, const BYTE* key7, CWnd* pOwner)
{
    // A null key, or one whose first byte is 48 or more, is refused with 0 and nothing is sent.
    if (!key7 || key7[0] >= 48)
        return 0;
    StockInfo info;
    bool textRead = false;
    const bool held = ReadStockInfo(ProgramPaths().strInfoDir, key7, info, &textRead);
    if (held && (!textRead || !StockInfoIsWhole(info))) {
        // a copy an update cannot work on (no text, items outside it or overlapping) is dropped
        // and asked for whole again
        WriteLog("stock information: a damaged local copy dropped");
        RemoveStockInfo(ProgramPaths().strInfoDir, key7);
        info = StockInfo();
    }
    // Items already held are shown at once; the answer refreshes the viewer later.
    if (!info.aItems.empty() && FrameInfoView())
        FrameInfoView()->ShowCompanyInfoList(key7, info, pOwner);
    DWORD date = 0, time = 0;
    // The request carries the newest held item's date and time; both stay 0 when nothing is held
    // or the copy was dropped.
    NewestItem(info, date, time);
    std::array<BYTE, 26> req = BuildStockInfoRequest(key7, date, time);
    auto* frame = dynamic_cast<CMainFrame*>(pFrame);
    // the answer comes back to the viewer, which shows it for the window that asked
    CInfoViewDlg* viewer = frame ? frame->InfoView() : nullptr;
    if (viewer)
        viewer->NoteStockInfoOwner(key7, pOwner);
    // Without a link nothing is sent, yet the call still returns 1.
    if (frame && frame->Link())
        frame->Link()->SendTaggedRequest(req.data(), static_cast<int>(req.size()),
                                         viewer ? viewer->StockInfoToken() : 0);
    return 1;
}

void SaveF10Packet(const BYTE* p, std::size_t len, CInfoViewDlg& viewer)
{
    // The low 16 bits of the server version, or 0 when there is no link.
    const WORD version =
        g_pMainFrame && g_pMainFrame->Link() ? static_cast<WORD>(g_pMainFrame->Link()->ServerVersion() & 0xFFFF) : 0;
    const StockInfoAnswer a = SaveStockInfoAnswer(ProgramPaths().strInfoDir, p, len, version);
    // An ignored answer is dropped silently, and a bad index is shown to the user. A malformed
    // answer or one with no local copy is logged and leaves the viewer as it is. A failed write is
    // logged, but its content is still shown.
    switch (a.result) {
    case StockInfoAnswer::IGNORED:
        return;
    case StockInfoAnswer::BAD_INDEX:
        AfxMessageBox(a.strWhy.c_str());
        return;
    case StockInfoAnswer::MALFORMED:
    case StockInfoAnswer::NO_LOCAL:
        WriteLog(a.strWhy.c_str());
        return;
    case StockInfoAnswer::WRITE_FAILED:
        WriteLog(a.strWhy.c_str());
        break;
    case StockInfoAnswer::STORED:
        break;
    }
    // the owner found again by its handle: it may have gone while the answer travelled
    const HWND asked = viewer.StockInfoOwner(a.abKey);
    // When the owner has gone, the list is shown with no owner, so closing the viewer gives the
    // focus to no window.
    CWnd* owner = asked && IsWindow(asked) ? CWnd::FromHandle(asked) : nullptr;
    viewer.ShowCompanyInfoList(a.abKey, a.info, owner);
}
