/*
 * Implements a download-settings page in two forms, the K-line page and the security-information
 * page, both built from one template registered in code. OnInitDialog fills the futures-series
 * list, sets both dates to today and loads the own list from the form's configuration section. The
 * settings dialog adds securities through AddOwn. On OK it calls CollectSelection, which turns the
 * chosen series, category boxes and own securities into the entries of one selection block, and
 * then SaveOwnList. Own-list lines read "code\tname" in the list box and "code=name" in the file.
 */
#include "app/DownloadSelDlg.h"
#include "platform/core/Clock.h"

#include "program/ProgramLookups.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// the category boxes and the market byte each stands for: the exchange in the high nibble, the
// security type in the low one (0 indices, 1 A shares, 2 B shares, 4 bonds)
struct Category {
    int id;
    const char* text;
    BYTE market;
};
// Example: 0x21 has exchange 2 in the high nibble and type 1 (A shares) in the low nibble, which
// gives the 深证Ａ股 box.
constexpr Category kCategories[] = {
    {IDC_DL_SH_A, "上证Ａ股", 0x11},     {IDC_DL_SH_B, "上证Ｂ股", 0x12},     {IDC_DL_SH_BOND, "上证债券", 0x14},
    {IDC_DL_SH_INDEX, "上证指数", 0x10}, {IDC_DL_SZ_A, "深证Ａ股", 0x21},     {IDC_DL_SZ_B, "深证Ｂ股", 0x22},
    {IDC_DL_SZ_BOND, "深证债券", 0x24},  {IDC_DL_SZ_INDEX, "深证指数", 0x20},
};

void RegisterSelTemplate()
{
    if (FindDialogTemplate(IDD_DOWNLOAD_SEL))
        return;
    // The template is a child without a caption, because the page lives inside the settings
    // dialog's client area.
    DialogTemplate t{"", WS_CHILD, 180, 166, {}};
    // Boxes go three to a row in table order: box i sits in column i % 3 and row i / 3. So 深证Ａ股 (i
    // = 4) lands at x 62, y 16.
    for (std::size_t i = 0; i < std::size(kCategories); ++i)
        t.Add(kCategories[i].id, "check", kCategories[i].text, WS_TABSTOP, 4 + 58 * static_cast<int>(i % 3),
              4 + 12 * static_cast<int>(i / 3), 56, 10);
    t.Add(IDC_DL_OWN, "check", "自选股", WS_TABSTOP, 120, 28, 56, 10);
    t.Add(IDC_DL_SERIES_LABEL, "static", "期货品种:", 0, 4, 44, 80, 10);
    // Multiple selection lets several futures series go into one request.
    t.Add(IDC_DL_SERIES, "list", "", WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_MULTIPLESEL | LBS_NOTIFY, 4, 56, 80, 70);
    t.Add(IDC_DL_OWN_LABEL, "static", "自选股列表(双击删除):", 0, 92, 44, 86, 10);
    t.Add(IDC_DL_OWN_LIST, "list", "", WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 92, 56, 84, 70);
    t.Add(IDC_DL_START_LABEL, "static", "起始日期", 0, 4, 135, 40, 10);
    t.Add(IDC_DL_START, "edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 46, 133, 62, 12);
    t.Add(IDC_DL_END_LABEL, "static", "终止日期", 0, 4, 151, 40, 10);
    t.Add(IDC_DL_END, "edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 46, 149, 62, 12);
    t.Add(IDC_DL_DAILY, "check", "日线", WS_TABSTOP, 120, 135, 50, 10);
    t.Add(IDC_DL_FIVEMIN, "check", "五分钟", WS_TABSTOP, 120, 151, 50, 10);
    RegisterDialogTemplate(IDD_DOWNLOAD_SEL, std::move(t));
}

std::string CodeOf(const STOCKCODE* rec)
{
    // The key's first byte is skipped and the six code bytes go into a zeroed buffer, so the text
    // ends after six characters even without a terminator.
    char code[7] = {};
    std::memcpy(code, rec->abKey + 1, 6);
    return code;
}

// the security of an own-list line "code\tname": a code both exchanges use is told apart by the name
const STOCKCODE* OwnLineRecord(const std::string& line)
{
    const std::size_t tab = line.find('\t');
    // A line without a tab has an empty name, so the name match below never runs and only the
    // lookup by code is tried.
    const std::string code = line.substr(0, tab), name = tab == std::string::npos ? "" : line.substr(tab + 1);
    for (int i = 0; Securities().pStockCode && i < Securities().nStockCount && !name.empty(); ++i)
        if (CodeOf(&Securities().pStockCode[i]) == code && name == GetStockDisplayName(&Securities().pStockCode[i]))
            return &Securities().pStockCode[i];
    // With no record matching both code and name, the lookup falls back to the code alone. If that
    // also finds nothing, the line adds no entry.
    return FindSecurityRecord(code.c_str(), 0, 1);
}

} // namespace

BYTE CategoryMarket(int id)
{
    for (const Category& c : kCategories)
        if (c.id == id)
            return c.market;
    return 0;
}

// The template is registered in the constructor so that CreatePage can find it.
CDownloadSelDlg::CDownloadSelDlg(bool bKLine) : CDialog(IDD_DOWNLOAD_SEL), m_bKLine(bKLine) { RegisterSelTemplate(); }

CDownloadSelDlg::~CDownloadSelDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDownloadSelDlg::CreatePage(CWnd* pParent, const CRect& rc)
{
    if (!CDialog::Create(IDD_DOWNLOAD_SEL, pParent))
        return FALSE;
    // The rectangle is in the parent's client pixels and replaces the template's own size.
    MoveWindow(rc.left, rc.top, rc.Width(), rc.Height());
    return TRUE;
}

BOOL CDownloadSelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // every series on the K-line page, the stock series (below 48) on the information page
    if (auto* series = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_SERIES)))
        for (int i = 0; Securities().pQhSeries && i < Securities().nQhSeries; ++i) {
            const QHSERIES& s = Securities().pQhSeries[i];
            // On the information page, series whose market byte is 48 or more are skipped. The
            // item data keeps the byte for CollectSelection.
            if (!m_bKLine && s.bMarket >= 48)
                continue;
            // The name is eight GBK bytes with no terminator guaranteed. They are copied into a
            // zeroed buffer and converted to UTF-8 for the list.
            char name[9] = {};
            std::memcpy(name, s.ab1, 8);
            const int at = series->AddString(GbkToUtf8(name).c_str());
            series->SetItemData(at, s.bMarket);
        }
    char today[16];
    const std::time_t now = ClockNow();
    std::tm tm{};
    localtime_r(&now, &tm);
    // The date shows as year/month/day with zero padding, the text that CollectSelection later
    // parses.
    std::snprintf(today, sizeof today, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    SetDlgItemText(IDC_DL_START, today);
    SetDlgItemText(IDC_DL_END, today);
    // The dates and the daily and five-minute options appear only on the K-line page.
    for (int id : {IDC_DL_START, IDC_DL_END, IDC_DL_START_LABEL, IDC_DL_END_LABEL, IDC_DL_DAILY, IDC_DL_FIVEMIN})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(m_bKLine ? SW_SHOW : SW_HIDE);
    if (m_bKLine)
        CheckDlgButton(IDC_DL_DAILY, 1);
    LoadOwnList();
    return TRUE;
}

BOOL CDownloadSelDlg::OnCommand(WPARAM wParam, LPARAM)
{
    // A double click on the own list deletes its selected line. Every other command is left
    // unhandled here.
    if (LOWORD(wParam) == IDC_DL_OWN_LIST && HIWORD(wParam) == LBN_DBLCLK) {
        auto* own = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_OWN_LIST));
        if (own && own->GetCurSel() >= 0)
            own->DeleteString(static_cast<UINT>(own->GetCurSel()));
        return TRUE;
    }
    return FALSE;
}

bool CDownloadSelDlg::AddOwn(const STOCKCODE* rec)
{
    auto* own = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_OWN_LIST));
    if (!own || !rec)
        return false;
    const std::string code = CodeOf(rec);
    for (int i = 0; i < own->GetCount(); ++i) {
        std::string line = own->GetText(i).c_str();
        // Duplicates are found by code alone (the text before the tab), so the same code under
        // another name is also refused.
        if (line.substr(0, line.find('\t')) == code) {
            MessageBox("已在用户自选股列表中");
            return false;
        }
    }
    own->AddString((code + "\t" + GetStockDisplayName(rec)).c_str());
    // Adding a security also ticks 自选股, because CollectSelection reads the own list only while
    // that box is checked.
    CheckDlgButton(IDC_DL_OWN, 1);
    return true;
}

// On the information page both options read false, whatever their hidden boxes hold.
bool CDownloadSelDlg::WantsDaily() const { return m_bKLine && IsDlgButtonChecked(IDC_DL_DAILY); }
bool CDownloadSelDlg::WantsFiveMinutes() const { return m_bKLine && IsDlgButtonChecked(IDC_DL_FIVEMIN); }

bool CDownloadSelDlg::CollectSelection(std::string& block, DWORD today)
{
    block.clear();
    DownloadSelection sel;
    sel.wKind = m_bKLine ? SELECT_KLINE : SELECT_INFO;
    if (m_bKLine) {
        // Dates are read and checked only on the K-line page. The information page leaves dwStart
        // and dwEnd as DownloadSelection sets them, so it never fails here.
        sel.dwStart = ParseSelectionDate(GetDlgItemText(IDC_DL_START).c_str());
        sel.dwEnd = ParseSelectionDate(GetDlgItemText(IDC_DL_END).c_str());
        if (!SelectionDatesValid(sel.dwStart, sel.dwEnd, today)) {
            MessageBox("输入的日期不对！");
            return false;
        }
    }
    if (auto* series = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_SERIES)))
        for (int i = 0; i < series->GetCount(); ++i)
            if (series->GetSel(i) > 0)
                sel.aEntries.push_back({static_cast<BYTE>(series->GetItemData(i))});
    for (const Category& c : kCategories)
        if (IsDlgButtonChecked(c.id))
            sel.aEntries.push_back({c.market});
    auto* own = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_OWN_LIST));
    if (own && IsDlgButtonChecked(IDC_DL_OWN))
        for (int i = 0; i < own->GetCount(); ++i) {
            // Securities that cannot be found are left out without a message. Each own entry is
            // the full seven-byte key, market byte included.
            if (const STOCKCODE* rec = OwnLineRecord(own->GetText(i).c_str())) {
                std::array<BYTE, 7> e{};
                std::memcpy(e.data(), rec->abKey, 7);
                sel.aEntries.push_back(e);
            }
        }
    block = BuildSelectionBlock(sel);
    return true;
}

void CDownloadSelDlg::SaveOwnList() const
{
    const std::string file = ProgramPaths().strCfgFile.c_str();
    auto* own = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_OWN_LIST));
    // The list is written only into a configuration file that already exists; the page never
    // creates one.
    if (!own || file.empty() || !FileExists(file))
        return;
    std::vector<std::string> lines;
    for (int i = 0; i < own->GetCount(); ++i) {
        std::string line = own->GetText(i).c_str();
        const std::size_t tab = line.find('\t');
        // Lines without a tab are dropped, and the rest become code=name.
        if (tab != std::string::npos)
            lines.push_back(line.substr(0, tab) + "=" + line.substr(tab + 1));
    }
    WritePrivateProfileSection(Section(), lines, file);
}

void CDownloadSelDlg::LoadOwnList()
{
    auto* own = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_OWN_LIST));
    if (!own)
        return;
    for (const std::string& line : GetPrivateProfileSection(Section(), ProgramPaths().strCfgFile.c_str())) {
        const std::size_t eq = line.find('=');
        // Entries without '=' or with an empty code are skipped. The rest become code, tab, name:
        // the form that AddOwn and OwnLineRecord read.
        if (eq != std::string::npos && eq > 0)
            own->AddString((line.substr(0, eq) + "\t" + line.substr(eq + 1)).c_str());
    }
}
