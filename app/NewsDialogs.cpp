/*
 * Builds the two dialogs that pick a news category and the category entries of the news menu. Both
 * dialog templates are registered together the first time either dialog is constructed.
 * CNewsMenuDlg::OnInitDialog puts a menu bar holding "全部财经信息" and the categories above the
 * template's controls; picking an entry stores its number in m_nCategory and shows its title in
 * the read-only edit. CInfoTitleFillDlg adds a period: both dates are preset to the day before its
 * clock value, the hours to 0 and 23, and OK packs each end into a yymmddhh number.
 */
#include "app/NewsDialogs.h"

#include "pages/core/NewsStore.h"
#include "platform/core/MsgBox.h"
#include "platform/ui/Controls.h"

#include <QMenuBar>

#include <cstdio>

namespace {

void RegisterNewsDialogTemplates()
{
    // Only IDD_FOLLOW_INFO is looked up, because this function always registers both templates at
    // once, so finding one means the other is there as well.
    if (FindDialogTemplate(IDD_FOLLOW_INFO))
        return;
    RegisterDialogTemplate(
        IDD_FOLLOW_INFO, DialogTemplate{"选择关注信息",
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                        220,
                                        96,
                                        {{0, "static", "关注信息类别(请选择上面的菜单):", 0, 8, 8, 200, 10},
                                         {IDC_NEWS_CATEGORY_TEXT, "edit", "", WS_BORDER | ES_READONLY, 8, 22, 204, 14},
                                         {0, "static", "说明:关注类别在列表中会用特别颜色显示", 0, 8, 42, 204, 10},
                                         {IDOK, "button", "确定", WS_TABSTOP | BS_DEFPUSHBUTTON, 56, 62, 50, 16},
                                         {IDCANCEL, "button", "取消", WS_TABSTOP, 116, 62, 50, 16}}});
    RegisterDialogTemplate(
        IDD_INFO_TITLE_FILL,
        DialogTemplate{"信息标题补充",
                       WS_POPUP | WS_CAPTION | WS_SYSMENU,
                       220,
                       118,
                       {{0, "static", "待补充的信息分类(请选择上面的菜单):", 0, 8, 8, 200, 10},
                        {IDC_NEWS_CATEGORY_TEXT, "edit", "", WS_BORDER | ES_READONLY, 8, 22, 204, 14},
                        {0, "static", "起始日期", 0, 8, 44, 40, 10},
                        {IDC_FILL_START_DATE, "edit", "", WS_BORDER | WS_TABSTOP, 50, 42, 70, 14},
                        {IDC_FILL_START_HOUR, "combo", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 126, 42, 40, 14},
                        {0, "static", "时", 0, 170, 44, 14, 10},
                        {0, "static", "结束日期", 0, 8, 64, 40, 10},
                        {IDC_FILL_END_DATE, "edit", "", WS_BORDER | WS_TABSTOP, 50, 62, 70, 14},
                        {IDC_FILL_END_HOUR, "combo", "", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 126, 62, 40, 14},
                        {0, "static", "时", 0, 170, 64, 14, 10},
                        {IDOK, "button", "补充信息标题", WS_TABSTOP | BS_DEFPUSHBUTTON, 40, 90, 70, 16},
                        {IDCANCEL, "button", "取消", WS_TABSTOP, 120, 90, 50, 16}}});
}

} // namespace

// Builds the entries in three passes over the category menu. The first creates an empty popup for
// each submenu entry, held in owned at the entry's own index. The second appends each plain entry
// to its parent's popup; an entry whose parent index holds no popup is dropped. The third appends
// the top-level entries in menu order, with a separator first where flagged. Category k gets
// command ID_NEWS_CATEGORY_FIRST + k - 1, so category 1 gets ID_NEWS_CATEGORY_FIRST itself.
void AppendNewsCategoryItems(CMenu& popup, const CNewsCategories& c)
{
    const auto& menu = c.Menu();
    // One slot per menu entry, so nParent indexes the same vector as the menu.
    std::vector<std::unique_ptr<CMenu>> owned(menu.size());
    // submenus are filled first and go in at their own place
    for (std::size_t i = 0; i < menu.size(); ++i)
        if (menu[i].bSubmenu) {
            owned[i] = std::make_unique<CMenu>();
            owned[i]->CreatePopupMenu();
        }
    for (const NewsMenuEntry& e : menu)
        if (!e.bSubmenu && e.nParent >= 0 && owned[static_cast<std::size_t>(e.nParent)])
            owned[static_cast<std::size_t>(e.nParent)]->AppendMenu(
                MF_STRING, ID_NEWS_CATEGORY_FIRST + static_cast<UINT>(e.nCategory - 1), e.strName.c_str());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const NewsMenuEntry& e = menu[i];
        if (e.nParent >= 0)
            continue;
        if (e.bSeparator)
            popup.AppendMenu(MF_SEPARATOR);
        if (e.bSubmenu)
            popup.AppendMenu(MF_POPUP, static_cast<UINT_PTR>(owned[i]->Detach()), e.strName.c_str());
        else
            popup.AppendMenu(MF_STRING, ID_NEWS_CATEGORY_FIRST + static_cast<UINT>(e.nCategory - 1), e.strName.c_str());
    }
}

BOOL CNewsMenuDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_menuBar.CreateMenu();
    CMenu news;
    news.CreatePopupMenu();
    // The "all" entry comes first, with ID_NEWS_ALL, so OnCommand maps it to category 0.
    news.AppendMenu(MF_STRING, ID_NEWS_ALL, "全部财经信息");
    AppendNewsCategoryItems(news, NewsData().categories);
    m_menuBar.AppendMenu(MF_POPUP, static_cast<UINT_PTR>(news.Detach()), "财经信息");
    m_pBar = new QMenuBar(GetWidget());
    CMenu::FillMenuBar(m_pBar, m_menuBar.GetSafeHmenu(), this);
    // the template's controls move down below the menu bar, and the dialog grows by as much
    const int h = m_pBar->sizeHint().height();
    for (CWnd* c : GetChildren())
        if (QWidget* w = c->GetWidget())
            w->move(w->x(), w->y() + h);
    if (QWidget* w = GetWidget())
        w->resize(w->width(), w->height() + h);
    CRect rc;
    GetClientRect(&rc);
    // Calls OnSize directly so the bar spans the client width at once, before any resize arrives.
    OnSize(0, rc.Width(), rc.Height());
    return TRUE;
}

void CNewsMenuDlg::OnSize(UINT, int cx, int)
{
    if (m_pBar)
        m_pBar->setGeometry(0, 0, cx, m_pBar->sizeHint().height());
}

BOOL CNewsMenuDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // k is the command's offset from ID_NEWS_ALL, so the "all" entry gives 0. An id in range whose
    // k exceeds Count() is still consumed but leaves m_nCategory unchanged.
    if (id >= ID_NEWS_ALL && id <= ID_NEWS_CATEGORY_LAST) {
        const int k = static_cast<int>(id - ID_NEWS_ALL);
        if (k <= NewsData().categories.Count()) {
            m_nCategory = k;
            SetDlgItemText(IDC_NEWS_CATEGORY_TEXT, NewsData().categories.Title(k).c_str());
        }
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

CFollowInfoDlg::CFollowInfoDlg(CWnd* pParent) : CNewsMenuDlg(IDD_FOLLOW_INFO, pParent)
{
    RegisterNewsDialogTemplates();
}

CInfoTitleFillDlg::CInfoTitleFillDlg(CWnd* pParent, std::time_t now)
    : CNewsMenuDlg(IDD_INFO_TITLE_FILL, pParent), m_tmNow(now)
{
    RegisterNewsDialogTemplates();
}

BOOL CInfoTitleFillDlg::OnInitDialog()
{
    CNewsMenuDlg::OnInitDialog();
    // both dates start at yesterday, the hours at 0 and 23
    const std::time_t y = m_tmNow - 86400;
    std::tm tmv{};
    localtime_r(&y, &tmv);
    char d[16];
    std::snprintf(d, sizeof d, "%04d-%02d-%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    SetDlgItemText(IDC_FILL_START_DATE, d);
    SetDlgItemText(IDC_FILL_END_DATE, d);
    for (int id : {IDC_FILL_START_HOUR, IDC_FILL_END_HOUR})
        if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(id))) {
            for (int h = 0; h < 24; ++h)
                c->AddString(std::to_string(h).c_str());
            // The strings "0" to "23" are added in order, so each item's index is its hour. OnOK
            // relies on this when it reads GetCurSel as the hour.
            c->SetCurSel(id == IDC_FILL_START_HOUR ? 0 : 23);
        }
    return TRUE;
}

void CInfoTitleFillDlg::OnOK()
{
    // m_nCategory stays -1 until a menu entry is picked, and the dialog stays open until then.
    if (m_nCategory < 0) {
        AfxMessageBox("您未先选择待补充的财经信息分类!");
        return;
    }
    auto stamp = [this](int dateId, int hourId) -> DWORD {
        int y = 0, m = 0, d = 0;
        // A date that does not parse as three numbers gives a stamp of 0, and the dialog still
        // closes with OK.
        if (std::sscanf(GetDlgItemText(dateId).c_str(), "%d-%d-%d", &y, &m, &d) != 3)
            return 0;
        int h = 0;
        if (auto* c = dynamic_cast<CComboBox*>(GetDlgItem(hourId)))
            h = std::max(0, c->GetCurSel());
        // The result is yymmddhh as a decimal number: year 2023, month 5, day 7, hour 9 gives 23 *
        // 1000000 + 50000 + 700 + 9 = 23050709.
        return static_cast<DWORD>((y % 100) * 1000000 + m * 10000 + d * 100 + h);
    };
    m_dwStart = stamp(IDC_FILL_START_DATE, IDC_FILL_START_HOUR);
    m_dwEnd = stamp(IDC_FILL_END_DATE, IDC_FILL_END_HOUR);
    CDialog::OnOK();
}
