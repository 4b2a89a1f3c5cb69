// The information viewer's news, page and stock-information-list modes, its menu bar, font sizes
// and printing.
#include "platform/core/Clock.h"
#include "app/InfoViewDlg.h"

#include "app/MainFrame.h"
#include "comm/BvWire.h"
#include "program/ProgramLookups.h"
#include "pages/MainFrameFiles.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Print.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The tag every item-text request carries at byte 8. OnItemTextAnswer drops any answer without it
// there, so BuildItemTextRequest and OnItemTextAnswer must use the same value.
constexpr WORD kItemTag = 0x76F6;

// Builds the "code name" part of a list caption. The code is the key's bytes after the first, at
// most six and ending at a NUL. The name comes from the security table, read under its mutex, and
// is empty when the key is not found, which leaves the code followed by a space.
std::string SecurityCaption(const BYTE* key7)
{
    std::string name;
    {
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        if (const STOCKCODE* rec = FindSecurityByCode(key7))
            name = FieldToUtf8(rec->szName, sizeof rec->szName);
    }
    return std::string(reinterpret_cast<const char*>(key7 + 1), strnlen(reinterpret_cast<const char*>(key7 + 1), 6)) +
           " " + name;
}

// The program's home directory. The ad folder, the framed ad pages and the unattended print file
// are all paths under it.
std::string Home() { return ProgramPaths().strHomeDir.c_str(); }

} // namespace

// Takes the last four digits of dwDate as month and day and the hour and minute digits of dwTime,
// each two wide. A dwDate ending in 0315 with a dwTime of 93005 gives "03-15 09:30".
std::string InfoItemStamp(const InfoItem& it)
{
    char s[16];
    std::snprintf(s, sizeof s, "%02u-%02u %02u:%02u", (it.dwDate / 100) % 100, it.dwDate % 100,
                  (it.dwTime / 10000) % 100, (it.dwTime / 100) % 100);
    return s;
}

// the title is bounded by its field: an item without a NUL in its 64 bytes is cut there
std::string InfoItemTitle(const InfoItem& it) { return FieldToUtf8(it.szTitle, sizeof it.szTitle); }

// Runs only once, since a non-null m_pMenuBar marks it done. It builds print, previous, next and a
// font-size popup whose six ids run on from ID_NEWS_FONT_FIRST, creates the browser hidden and
// limited to the ad folder, and sets up the news look and the ad rotation.
void CInfoViewDlg::BuildMenuBar()
{
    if (m_pMenuBar)
        return;
    m_menuBar.CreateMenu();
    m_menuBar.AppendMenu(MF_STRING, ID_FILE_PRINT_DIRECT, "打印");
    m_menuBar.AppendMenu(MF_STRING, ID_NEWS_PREV, "前条");
    m_menuBar.AppendMenu(MF_STRING, ID_NEWS_NEXT, "后条");
    CMenu sizes;
    sizes.CreatePopupMenu();
    const char* const names[] = {"1号字", "2号字", "3号字", "4号字", "5号字", "6号字"};
    for (UINT i = 0; i < 6; ++i)
        sizes.AppendMenu(MF_STRING, ID_NEWS_FONT_FIRST + i, names[i]);
    // The popup joins the bar by its detached handle, apart from the local CMenu that ends with
    // this function.
    m_menuBar.AppendMenu(MF_POPUP, static_cast<UINT_PTR>(sizes.Detach()), "字号");
    m_pMenuBar = new QMenuBar(GetWidget());
    CMenu::FillMenuBar(m_pMenuBar, m_menuBar.GetSafeHmenu(), this);
    m_browser.Create(WS_CHILD | WS_BORDER, CRect(0, 0, 10, 10), this, IDC_INFO_BROWSER);
    m_browser.SetAllowedFolders({Home() + "ad"});
    // The saved size is clamped into 1..6, with 3 when there is no frame. Without a frame the
    // default look then replaces it, so the clamp only counts when a frame exists.
    m_look = NewsLookForSize(std::clamp(g_pMainFrame ? g_pMainFrame->Settings().nNewsFont : 3, 1, 6));
    if (!g_pMainFrame)
        m_look = NewsHtmlLook{};
    // The extra head and tail are made absolute under the home folder only when they are named.
    // Their count comes from the profile's AdQhgs section only when a head is named, else 0. The
    // clock gives the rotation its starting point.
    m_ads.Setup(ProgramPaths().strAdHead.c_str(), ProgramPaths().strAdTail.c_str(),
                ProgramPaths().strAdQhHead.empty() ? "" : Home() + ProgramPaths().strAdQhHead,
                ProgramPaths().strAdQhTail.empty() ? "" : Home() + ProgramPaths().strAdQhTail,
                ProgramPaths().strAdQhHead.empty()
                    ? 0
                    : static_cast<int>(GetPrivateProfileInt("AdQhgs", "Count", 0, ProgramPaths().strProfile.c_str())),
                ClockNow());
    // The first view hides the browser, disables previous and next, and lays the controls out
    // under the new menu bar.
    SetView(VIEW_COMPANY);
}

// The company list keeps its lines across a switch to the company view, and every other view
// empties it. m_aListItems survives only a switch to the list view, which ShowStockInfoList
// refills right after.
void CInfoViewDlg::SetView(ViewKind kind)
{
    m_nView = kind;
    if (auto* l = dynamic_cast<CListBox*>(GetDlgItem(IDC_INFO_LIST)); l && kind != VIEW_COMPANY)
        l->ResetContent();
    if (kind != VIEW_LIST)
        m_aListItems.clear();
    if (CWnd* l = GetDlgItem(IDC_INFO_LIST))
        l->ShowWindow(kind == VIEW_COMPANY || kind == VIEW_LIST ? SW_SHOW : SW_HIDE);
    if (CWnd* t = GetDlgItem(IDC_INFO_TEXT))
        t->ShowWindow(kind == VIEW_COMPANY || kind == VIEW_LIST ? SW_SHOW : SW_HIDE);
    if (m_browser.GetSafeHwnd())
        m_browser.ShowWindow(kind == VIEW_NEWS || kind == VIEW_PAGE ? SW_SHOW : SW_HIDE);
    // the company items have no previous and next of their own
    if (m_pMenuBar) {
        for (QAction* a : m_pMenuBar->actions())
            if (a->text() == QStringLiteral("前条") || a->text() == QStringLiteral("后条"))
                a->setEnabled(kind != VIEW_COMPANY);
    }
    // Lays out again at once, because the list takes space only in the company and list views.
    CRect rc;
    GetClientRect(&rc);
    LayoutControls(rc.Width(), rc.Height());
}

// Positions come from a dialog-unit rectangle converted to pixels: its left is the margin and its
// height the list's height. The menu bar sits on top at its preferred height, the list below it in
// company and list views, and the text box and browser share the rest with only one visible. Does
// nothing before the controls exist or for an empty size.
void CInfoViewDlg::LayoutControls(int cx, int cy)
{
    CWnd* list = GetDlgItem(IDC_INFO_LIST);
    CWnd* text = GetDlgItem(IDC_INFO_TEXT);
    if (!list || !text || cx <= 0 || cy <= 0)
        return;
    int top = 0;
    if (m_pMenuBar) {
        top = m_pMenuBar->sizeHint().height();
        m_pMenuBar->setGeometry(0, 0, cx, top);
    }
    const CRect rl = DialogUnitsToPixels(CRect(4, 4, 416, 74));
    int below = top + rl.left;
    if (m_nView == VIEW_COMPANY || m_nView == VIEW_LIST) {
        list->MoveWindow(rl.left, below, cx - 2 * rl.left, rl.Height());
        below += rl.Height() + rl.left;
    }
    // The height never goes below zero when the window is shorter than the menu, list and margins
    // together.
    const int h = std::max(0, cy - below - rl.left);
    text->MoveWindow(rl.left, below, cx - 2 * rl.left, h);
    if (m_browser.GetSafeHwnd())
        m_browser.MoveWindow(rl.left, below, cx - 2 * rl.left, h);
}

// Without an owner nothing changes. Otherwise the caption and text are kept as UTF-8 for the title
// bar, font changes and printing. The page is built from the GBK originals with the next head and
// tail of the ad rotation, so every showing, a font change included, takes the next ad.
void CInfoViewDlg::ShowNewsText(const std::string& caption, const std::string& text, BYTE flags, CWnd* pOwner)
{
    if (!pOwner)
        return;
    SetView(VIEW_NEWS);
    m_hOwner = pOwner ? pOwner->m_hWnd : 0;
    m_strCaption = GbkToUtf8(caption);
    SetWindowText(m_strCaption.c_str());
    m_strText = GbkToUtf8(text);
    // Only the two flag bits the page builder reads are kept: flags 0x1F keep 0x18, and flags 0x08
    // keep 0x08.
    m_bMode = static_cast<BYTE>(flags & 0x18);
    std::string head, tail;
    m_ads.Next(head, tail);
    m_strHtml = BuildNewsHtml(caption, text, m_bMode, head, tail, m_look);
    // the frames become the ad page's own content, and only from the program's ad folder
    static const QRegularExpression frame(QStringLiteral("<iframe[^>]*src=\"([^\"]*)\"[^>]*></iframe>"));
    // Each iframe is cut out. In its place goes the body of the file it names, but only when the
    // browser allows that local path and the file can be read; any other frame vanishes without
    // content.
    QString shown = QString::fromUtf8(m_strHtml.data(), static_cast<qsizetype>(m_strHtml.size()));
    QString out;
    qsizetype at = 0;
    for (auto it = frame.globalMatch(shown); it.hasNext();) {
        const auto m = it.next();
        out += shown.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        // The src is HTML-escaped inside the page, so &amp; is turned back into & before the path
        // is checked.
        const std::string src =
            QString(m.captured(1)).replace(QStringLiteral("&amp;"), QStringLiteral("&")).toStdString();
        std::string bytes;
        if (m_browser.IsAllowedLocal(src) && ReadFileBytes(src, bytes)) {
            // A file that is not valid UTF-8 is taken as GBK. What lies between the end of the
            // <body ...> tag and the last </body> is kept; a page without <body starts at 0, and
            // one without </body> runs to its end.
            const std::string page = IsValidUtf8(bytes) ? bytes : GbkToUtf8(bytes);
            const std::size_t b = page.find("<body"), e = page.rfind("</body>");
            const std::size_t from = b == std::string::npos ? 0 : page.find('>', b) + 1;
            out += QString::fromStdString(page.substr(from, e == std::string::npos ? std::string::npos : e - from));
        }
    }
    // Appends the text after the last frame, or the whole page when it has no frame.
    out += shown.mid(at);
    m_browser.SetHtml(out.toStdString());
    ShowWindow(SW_SHOW);
    m_browser.SetFocus();
}

// Without an owner nothing changes. The cleared m_strHtml marks that no built news page is shown.
// The plain text for printing is taken from the browser right after navigating.
void CInfoViewDlg::ShowItemPage(const std::string& title, const std::string& url, CWnd* pOwner)
{
    if (!pOwner)
        return;
    SetView(VIEW_PAGE);
    m_hOwner = pOwner ? pOwner->m_hWnd : 0;
    m_strCaption = title;
    SetWindowText(title.c_str());
    m_strHtml.clear();
    m_browser.Navigate(url);
    m_strText = m_browser.PlainText();
    ShowWindow(SW_SHOW);
}

// Does nothing without a key. The mode is the kind clamped to 16..255, so a kind below 16 counts
// as 16, and only 16 picks the history caption and history request. The key is kept for building
// requests and matching their answers.
void CInfoViewDlg::ShowStockInfoList(const BYTE* key7, const std::vector<InfoItem>& items, int selected, CWnd* pOwner,
                                     int kind)
{
    if (!key7)
        return;
    SetView(VIEW_LIST);
    m_bMode = static_cast<BYTE>(std::clamp(kind, 16, 255));
    m_hOwner = pOwner ? pOwner->m_hWnd : 0;
    std::memcpy(m_abKey, key7, 7);
    m_aListItems = items;
    m_strCaption = std::string(m_bMode == 16 ? "【个股历史资讯】" : "【个股实时资讯】") + SecurityCaption(key7);
    SetWindowText(m_strCaption.c_str());
    m_strText.clear();
    SetDlgItemText(IDC_INFO_TEXT, "");
    auto* l = dynamic_cast<CListBox*>(GetDlgItem(IDC_INFO_LIST));
    if (!l)
        return;
    // The list shows the items in reverse, so item i sits on line n-1-i. Appending stops at the
    // first failure, after a single message.
    for (auto it = m_aListItems.rbegin(); it != m_aListItems.rend(); ++it)
        if (l->AddString((InfoItemStamp(*it) + "  " + InfoItemTitle(*it)).c_str()) < 0) {
            AfxMessageBox("意外错误:信息地雷 列表追加出错!");
            break;
        }
    const int n = static_cast<int>(m_aListItems.size());
    const int line = selected >= 0 && selected < n ? n - 1 - selected : -1;
    l->SetCurSel(line);
    CRect rc;
    GetClientRect(&rc);
    LayoutControls(rc.Width(), rc.Height());
    ShowWindow(SW_SHOW);
    // Asks for the chosen item's text right away; RequestListItem ignores -1.
    RequestListItem(line);
}

// Fills the 26 bytes as follows: the kind at 0, the tag at 8, a count of 1 at 10, the viewer's
// 7-byte key at 12..18, the item's offset at 19 and its length as 16 bits at 23. Bytes 2..7 and 25
// stay zero. History mode asks for the history kind, and every other mode asks for the current
// kind.
std::array<BYTE, 26> CInfoViewDlg::BuildItemTextRequest(const InfoItem& it) const
{
    std::array<BYTE, 26> r{};
    bvwire::PutU16(&r[0], m_bMode == 16 ? ITEM_TEXT_HISTORY : ITEM_TEXT_NOW);
    bvwire::PutU16(&r[8], kItemTag);
    bvwire::PutU16(&r[10], 1);
    std::memcpy(&r[12], m_abKey, 7);
    bvwire::PutU32(&r[19], it.dwOffset);
    bvwire::PutU16(&r[23], static_cast<WORD>(it.dwLength));
    return r;
}

void CInfoViewDlg::RequestListItem(int line)
{
    const int n = static_cast<int>(m_aListItems.size());
    if (m_nView != VIEW_LIST || line < 0 || line >= n)
        return;
    m_nSelected = n - 1 - line;
    std::array<BYTE, 26> req = BuildItemTextRequest(m_aListItems[static_cast<std::size_t>(m_nSelected)]);
    ++m_nItemRequests;
    // The viewer's item-text token goes with the request, so the answer comes back to this
    // viewer's item-text taker.
    if (g_pMainFrame && g_pMainFrame->Link())
        g_pMainFrame->Link()->SendTaggedRequest(req.data(), static_cast<int>(req.size()), ItemTextToken());
}

void CInfoViewDlg::OnItemTextAnswer(const BYTE* p, std::size_t len)
{
    // the answer of this viewer's security, whole and inside the packet; others are not ours
    if (m_nView != VIEW_LIST || !p || len < 21 ||
        (bvwire::GetU16(p) != ITEM_TEXT_HISTORY && bvwire::GetU16(p) != ITEM_TEXT_NOW) ||
        bvwire::GetU16(p + 8) != kItemTag || std::memcmp(p + 10, m_abKey, 7) != 0)
        return;
    // The text length is at 17..20 and the text starts at 21. The length must fit in what follows
    // the 21-byte head: with len 121, a length of 100 passes and 101 drops the answer. len - 21
    // cannot wrap here, since len is at least 21.
    const DWORD n = bvwire::GetU32(p + 17);
    if (n > len - 21)
        return;
    // Converts from GBK for the text box and keeps the result as the shown text for printing.
    m_strText = GbkToUtf8(std::string_view(reinterpret_cast<const char*>(p + 21), n));
    SetDlgItemText(IDC_INFO_TEXT, m_strText.c_str());
}

// Sizes outside 1..6 are ignored. The size goes into the frame's settings, where BuildMenuBar
// reads it and the frame saves it.
void CInfoViewDlg::SetNewsFontSize(int n)
{
    if (n < 1 || n > 6)
        return;
    m_look = NewsLookForSize(n);
    if (g_pMainFrame)
        g_pMainFrame->Settings().nNewsFont = n;
    // the news shown takes the new size at once
    if (m_nView == VIEW_NEWS && IsWindowVisible()) {
        // ShowNewsText takes GBK, so the kept UTF-8 caption and text go back to GBK. The page is
        // then rebuilt with the new look and the kept flag bits.
        const std::string caption = Utf8ToGbk(m_strCaption), text = Utf8ToGbk(m_strText);
        // the owner by its handle: it may have gone since the text was shown
        CWnd* owner = m_hOwner && IsWindow(m_hOwner) ? CWnd::FromHandle(m_hOwner) : nullptr;
        // With no live owner, ShowNewsText returns at its first check, so the page keeps its old
        // size until it is shown again.
        ShowNewsText(caption, text, m_bMode, owner);
    }
}

// In the list view the selection moves one line, up for 前条 and down for 后条, and the new line's
// text is asked for; at either end or with nothing selected nothing happens. The company view has
// no neighbours. In the news and page views the owner page does the moving: it is posted
// WM_NEWS_PREV_NEXT with the command id, but only while its window still exists.
void CInfoViewDlg::OnPrevNext(UINT id)
{
    if (m_nView == VIEW_LIST) {
        auto* l = dynamic_cast<CListBox*>(GetDlgItem(IDC_INFO_LIST));
        if (!l)
            return;
        const int cur = l->GetCurSel(), next = cur + (id == ID_NEWS_PREV ? -1 : 1);
        if (cur < 0 || next < 0 || next >= l->GetCount())
            return;
        l->SetCurSel(next);
        RequestListItem(next);
        return;
    }
    if (m_nView == VIEW_COMPANY)
        return;
    if (m_hOwner && IsWindow(m_hOwner))
        ::PostMessage(m_hOwner, WM_NEWS_PREV_NEXT, id, 0);
}

// The page view prints the browser's current plain text. The other views print the caption, a
// blank line and the kept text.
std::string CInfoViewDlg::ShownText() const
{
    return m_nView == VIEW_PAGE ? m_browser.PlainText() : m_strCaption + "\n\n" + m_strText;
}

int CInfoViewDlg::PrintShownTextToPdf(const std::string& path)
{
    // Returns whatever PrintTextToPdf returns; the path goes through MapPath first.
    return PrintTextToPdf(ShownText(), MapPath(path).c_str(), "BvNews", "宋体", 12);
}

void CInfoViewDlg::OnPrint(UINT)
{
    // Nothing is printed while the frame shows a print preview.
    if (g_pMainFrame && g_pMainFrame->m_bInPrintPreview)
        return;
    // an unattended run has nobody to answer the print dialog: the job goes to a file beside the program
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        PrintShownTextToPdf(Home() + "BvNews.pdf");
        return;
    }
    PrintTextWithDialog(ShownText(), this, "BvNews", "宋体", 12);
}

// Maps the six ids to sizes 1..6: ID_NEWS_FONT_FIRST + 2 gives size 3.
void CInfoViewDlg::OnFontCommand(UINT id) { SetNewsFontSize(static_cast<int>(id - ID_NEWS_FONT_FIRST + 1)); }

// The id picks a handler from the table, with the range entry covering all six font ids. The id
// itself is passed to the handler, so one handler serves both previous and next. Returns TRUE when
// some entry took the id.
BOOL CInfoViewDlg::OnNewsCommand(UINT id)
{
    using Handler = void (CInfoViewDlg::*)(UINT);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_NEWS_PREV, &CInfoViewDlg::OnPrevNext},
        {ID_NEWS_NEXT, &CInfoViewDlg::OnPrevNext},
        {ID_FILE_PRINT_DIRECT, &CInfoViewDlg::OnPrint},
        {ID_NEWS_FONT_FIRST, ID_NEWS_FONT_LAST, &CInfoViewDlg::OnFontCommand},
    };
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}
