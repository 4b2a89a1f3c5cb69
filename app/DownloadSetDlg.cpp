/*
 * Runs the modal download-settings dialog: a searchable list of all securities on the left, the
 * two selection pages, the page buttons and the auto-disconnect box. Double-clicking a security
 * adds it to the own list of the page shown. OK gathers both pages' blocks, builds m_strRequest
 * from them, saves both own lists and the AutoCut setting, then closes. m_strRequest is filled
 * only by an OK that passes the date check; a bad date keeps the dialog open.
 */
#include "app/DownloadSetDlg.h"
#include "platform/core/Clock.h"

#include "program/ProgramLookups.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// The five large buttons share one font, and their order matches the captions in
// RegisterSetTemplate.
constexpr int kBigButtons[] = {IDC_DL_PAGE_DAY, IDC_DL_PAGE_KLINE, IDC_DL_PAGE_TREND, IDC_DL_PAGE_INFO,
                               IDC_DL_NEW_PROGRAM};
// where the pages stand (dialog units)
const CRect kPageRect(140, 4, 320, 170);

void RegisterSetTemplate()
{
    if (FindDialogTemplate(IDD_DOWNLOAD_SET))
        return;
    DialogTemplate t{" 数 据 下 载 设 置", WS_POPUP | WS_CAPTION | WS_SYSMENU, 400, 196, {}};
    t.Add(IDC_DL_BY_ABBR, "radio", "按拼音简称", WS_TABSTOP | WS_GROUP, 4, 4, 64, 10);
    t.Add(IDC_DL_BY_CODE, "radio", "按股票代码", 0, 70, 4, 64, 10);
    t.Add(IDC_DL_SEARCH_LABEL, "static", "查找:", 0, 4, 20, 24, 10);
    t.Add(IDC_DL_SEARCH, "edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 30, 18, 60, 12);
    t.Add(IDC_DL_ALL_LIST, "list", "", WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, 4, 34, 130, 158);
    const char* big[] = {" 日  线", "K线数据", " 分   时", " 个 股 资 料", "下载新程序"};
    for (int i = 0; i < 5; ++i)
        t.Add(kBigButtons[i], "button", big[i], WS_TABSTOP, 326, 4 + 26 * i, 68, 22);
    t.Add(IDC_DL_AUTOCUT, "check", "自动断开连接", WS_TABSTOP, 326, 136, 72, 10);
    t.Add(IDOK, "defbutton", "确定", WS_TABSTOP, 326, 154, 68, 16);
    t.Add(IDCANCEL, "button", "取消", WS_TABSTOP, 326, 174, 68, 16);
    RegisterDialogTemplate(IDD_DOWNLOAD_SET, std::move(t));
}

// AutoCut lives in duZezera.ini in the home directory, which the download controller reads when a
// transfer ends.
std::string AutoCutFile() { return std::string(ProgramPaths().strHomeDir.c_str()) + "duZezera.ini"; }

std::string Trimmed(const char* p, std::size_t n)
{
    // strnlen stops at the field's length when no terminator is present, then trailing blanks go,
    // so the tag "AB  " becomes "AB".
    std::string s(p, strnlen(p, n));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

CDownloadSetDlg::CDownloadSetDlg(CWnd* pParent) : CDialog(IDD_DOWNLOAD_SET, pParent) { RegisterSetTemplate(); }

CDownloadSetDlg::~CDownloadSetDlg() = default;

BOOL CDownloadSetDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pBigFont = std::make_unique<CFont>();
    // The font is held in a member because the buttons use it for as long as they live; SetFont
    // does not take it over.
    m_pBigFont->CreateFont(13, 0, 0, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
    for (int id : kBigButtons)
        if (CWnd* b = GetDlgItem(id))
            b->SetFont(m_pBigFont.get());
    // the station sends neither intraday history nor program files in this transfer
    for (int id : {IDC_DL_PAGE_TREND, IDC_DL_NEW_PROGRAM})
        if (CWnd* b = GetDlgItem(id))
            b->EnableWindow(FALSE);
    if (auto* search = dynamic_cast<CEdit*>(GetDlgItem(IDC_DL_SEARCH)))
        search->LimitText(6);
    CheckDlgButton(IDC_DL_AUTOCUT, GetPrivateProfileInt("System", "AutoCut", 0, AutoCutFile()) ? 1 : 0);
    // The list starts in code order, and the radio button is set to match it.
    CheckDlgButton(IDC_DL_BY_CODE, 1);
    FillAllList(true);
    const CRect at = DialogUnitsToPixels(kPageRect);
    // Page 0 is the K-line page and page 1 the information page. Both are made now in the same
    // rectangle, and ShowPage shows one.
    for (int i = 0; i < 2; ++i) {
        m_pages[i] = std::make_unique<CDownloadSelDlg>(i == 0);
        m_pages[i]->CreatePage(this, at);
    }
    ShowPage(0);
    return TRUE;
}

void CDownloadSetDlg::ShowPage(int i)
{
    // i & 1 keeps the page index at 0 or 1.
    m_nPage = i & 1;
    for (int k = 0; k < 2; ++k)
        if (m_pages[k])
            m_pages[k]->ShowWindow(k == m_nPage ? SW_SHOW : SW_HIDE);
}

void CDownloadSetDlg::FillAllList(bool byCode)
{
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_ALL_LIST));
    if (!list)
        return;
    list->ResetContent();
    struct Line {
        std::string text;
        int index;
    };
    std::vector<Line> lines;
    for (int i = 0; Securities().pStockCode && i < Securities().nStockCount; ++i) {
        const STOCKCODE& r = Securities().pStockCode[i];
        const BYTE m = r.abKey[0];
        // In code order, records whose market byte has bit 0 clear are left out. In abbreviation
        // order, records whose low nibble is 0 are left out.
        if (byCode ? !(m & 1) : (m & 0x0F) == 0)
            continue;
        std::string head = byCode ? Trimmed(reinterpret_cast<const char*>(r.abKey + 1), 6) : Trimmed(r.achTag, 4);
        // Abbreviations are padded to four characters so the names line up after the tab.
        if (!byCode)
            head.resize(4, ' ');
        lines.push_back({head + "\t" + GetStockDisplayName(&r), i});
    }
    // stable_sort keeps equal lines in table order. The item data holds the index into the
    // securities table, because sorting moves the lines away from it.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.text < b.text; });
    for (const Line& l : lines)
        list->SetItemData(list->AddString(l.text.c_str()), static_cast<DWORD_PTR>(l.index));
}

void CDownloadSetDlg::OnSearchChanged()
{
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_ALL_LIST));
    std::string typed = GetDlgItemText(IDC_DL_SEARCH).c_str();
    if (!list || typed.empty())
        return;
    // Case is ignored: the typed text and each line are upper-cased, and the first line that
    // starts with the text is selected. When no line matches, the selection stays.
    auto upper = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    typed = upper(typed);
    for (int i = 0; i < list->GetCount(); ++i)
        if (upper(list->GetText(i).c_str()).rfind(typed, 0) == 0) {
            list->SetCurSel(i); // selecting scrolls the line into view
            return;
        }
}

void CDownloadSetDlg::OnAllListDoubleClick()
{
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_DL_ALL_LIST));
    if (!list || list->GetCurSel() < 0 || !m_pages[m_nPage])
        return;
    const auto i = static_cast<int>(list->GetItemData(list->GetCurSel()));
    // The stored index is checked against the current table size before use.
    if (Securities().pStockCode && i >= 0 && i < Securities().nStockCount)
        m_pages[m_nPage]->AddOwn(&Securities().pStockCode[i]);
}

BOOL CDownloadSetDlg::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // The daily and K-line buttons both show page 0; the daily choice itself is the check box on
    // that page.
    if (id == IDC_DL_PAGE_DAY || id == IDC_DL_PAGE_KLINE) {
        ShowPage(0);
        return TRUE;
    }
    if (id == IDC_DL_PAGE_INFO) {
        ShowPage(1);
        return TRUE;
    }
    if ((id == IDC_DL_BY_ABBR || id == IDC_DL_BY_CODE) && code == BN_CLICKED) {
        FillAllList(id == IDC_DL_BY_CODE);
        return TRUE;
    }
    if (id == IDC_DL_SEARCH && code == EN_CHANGE) {
        OnSearchChanged();
        return TRUE;
    }
    if (id == IDC_DL_ALL_LIST && code == LBN_DBLCLK) {
        OnAllListDoubleClick();
        return TRUE;
    }
    return FALSE;
}

void CDownloadSetDlg::OnOK()
{
    // A nonzero m_dwToday is used instead of the clock's date.
    const DWORD today = m_dwToday ? m_dwToday : TodayDate(ClockNow());
    std::string kline, info;
    // A failed date check returns without closing the dialog. Only page 0 can fail, since the
    // information page reads no dates.
    if (!m_pages[0] || !m_pages[1] || !m_pages[0]->CollectSelection(kline, today) ||
        !m_pages[1]->CollectSelection(info, today))
        return;
    std::vector<std::string> blocks;
    // Blocks go in a fixed order: the daily block made from the K-line selection, then the K-line
    // block itself for five minutes, then the information block, which is added even when it chose
    // nothing.
    if (m_pages[0]->WantsDaily())
        blocks.push_back(MakeDailyBlock(kline));
    if (m_pages[0]->WantsFiveMinutes())
        blocks.push_back(kline);
    blocks.push_back(info);
    m_strRequest = BuildTransferRequest(blocks);
    // Own lists are saved only after a valid OK; Cancel leaves the file as it was.
    for (auto& p : m_pages)
        p->SaveOwnList();
    // The setting is written when the ini file exists or the box is checked, so an unchecked box
    // never creates the file.
    if (FileExists(AutoCutFile()) || IsDlgButtonChecked(IDC_DL_AUTOCUT))
        WritePrivateProfileString("System", "AutoCut", IsDlgButtonChecked(IDC_DL_AUTOCUT) ? "1" : "0", AutoCutFile());
    CDialog::OnOK();
}
