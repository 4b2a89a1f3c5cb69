/*
 * Holds two dialogs for option self-close requests. COptionSelfHedgeDlg shows the account and
 * contract it was given and starts each radio group on its first choice. On confirm, it turns the
 * lots text and the two checked radios into m_nLots, m_nHedge and m_nType for the caller.
 * CSelfCloseListDlg borrows the shared list-pick template, sets up its columns once, and is
 * refilled by Fill at each query. A double click hands the chosen record's index to m_fnCancel.
 */
#include "trading/ui/SelfHedgeDlg.h"

#include "pages/ListPickDlg.h"

#include <cstdlib>

namespace {

void RegisterSelfHedgeTemplate()
{
    if (FindDialogTemplate(IDD_OPTIONSELFHEDGE))
        return;
    RegisterDialogTemplate(
        IDD_OPTIONSELFHEDGE,
        DialogTemplate{"期权自对冲申请",
                       WS_POPUP | WS_CAPTION,
                       260,
                       124,
                       {{0, "static", "帐号", 0, 8, 8, 30, 10},
                        {IDC_SH_ACCOUNT, "static", "", 0, 40, 8, 70, 10},
                        {0, "static", "合约", 0, 114, 8, 26, 10},
                        {IDC_SH_CONTRACT, "static", "", 0, 140, 8, 116, 10},
                        {0, "static", "手数", 0, 8, 26, 30, 10},
                        {IDC_SH_LOTS, "edit", "", WS_TABSTOP, 40, 24, 50, 13},
                        {IDC_SH_HEDGE_FIRST, "radio", "1.投机", WS_GROUP | WS_TABSTOP, 8, 46, 50, 10},
                        {IDC_SH_HEDGE_FIRST + 1, "radio", "2.保值", 0, 62, 46, 50, 10},
                        {IDC_SH_HEDGE_FIRST + 2, "radio", "3.套利", 0, 116, 46, 50, 10},
                        {IDC_SH_HEDGE_FIRST + 3, "radio", "4.做市商", 0, 170, 46, 60, 10},
                        {IDC_SH_TYPE_FIRST, "radio", "1.期权自对冲", WS_GROUP | WS_TABSTOP, 8, 66, 70, 10},
                        {IDC_SH_TYPE_FIRST + 1, "radio", "2.履约方期货自对冲", 0, 80, 66, 90, 10},
                        {IDC_SH_TYPE_FIRST + 2, "radio", "3.做市商留仓", 0, 8, 80, 70, 10},
                        {IDOK, "defbutton", "确认", WS_TABSTOP, 68, 102, 56, 16},
                        {IDCANCEL, "button", "取消", WS_TABSTOP, 136, 102, 56, 16}}});
}

} // namespace

COptionSelfHedgeDlg::COptionSelfHedgeDlg(const std::string& account, const std::string& contract, CWnd* parent)
    : CDialog(IDD_OPTIONSELFHEDGE, parent), m_strAccount(account), m_strContract(contract)
{
    RegisterSelfHedgeTemplate();
}

BOOL COptionSelfHedgeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // An empty name leaves the label blank, as the template made it.
    if (!m_strAccount.empty())
        SetDlgItemText(IDC_SH_ACCOUNT, m_strAccount.c_str());
    if (!m_strContract.empty())
        SetDlgItemText(IDC_SH_CONTRACT, m_strContract.c_str());
    // Each group starts on its first choice, so an untouched form confirms speculation and option
    // self-close, both 0.
    CheckRadioButton(IDC_SH_HEDGE_FIRST, IDC_SH_HEDGE_FIRST + 3, IDC_SH_HEDGE_FIRST);
    CheckRadioButton(IDC_SH_TYPE_FIRST, IDC_SH_TYPE_FIRST + 2, IDC_SH_TYPE_FIRST);
    GetDlgItem(IDC_SH_LOTS)->SetFocus();
    return FALSE;
}

void COptionSelfHedgeDlg::OnOK()
{
    const std::string t = GetDlgItemText(IDC_SH_LOTS).c_str();
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Only a complete integer counts: "5" gives 5, while "5x" or an empty box gives 0.
    m_nLots = end && end != t.c_str() && *end == 0 ? v : 0;
    // The result is the checked radio's offset within its group: "3.套利" is IDC_SH_HEDGE_FIRST + 2,
    // so m_nHedge is 2.
    m_nHedge = GetCheckedRadioButton(IDC_SH_HEDGE_FIRST, IDC_SH_HEDGE_FIRST + 3) - static_cast<int>(IDC_SH_HEDGE_FIRST);
    m_nType = GetCheckedRadioButton(IDC_SH_TYPE_FIRST, IDC_SH_TYPE_FIRST + 2) - static_cast<int>(IDC_SH_TYPE_FIRST);
    CDialog::OnOK();
}

CSelfCloseListDlg::CSelfCloseListDlg(CWnd* parent) : CDialog(IDD_LISTPICK, parent) { RegisterListPickTemplate(); }

BOOL CSelfCloseListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CListCtrl& l = List();
    l.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    struct Col {
        const char* name;
        int width;
        int format;
    };
    static const Col kCols[] = {{"合约", 150, LVCFMT_LEFT},     {"手数", 60, LVCFMT_RIGHT},
                                {"投保", 48, LVCFMT_LEFT},      {"对冲类型", 100, LVCFMT_LEFT},
                                {"提交状态", 100, LVCFMT_LEFT}, {"结果", 100, LVCFMT_LEFT},
                                {"委托时间", 80, LVCFMT_RIGHT}, {"撤单时间", 80, LVCFMT_RIGHT}};
    int i = 0;
    // Column numbers follow the order of kCols, which is also the order of the texts Fill writes
    // into each row.
    for (const Col& c : kCols)
        l.InsertColumn(i++, c.name, c.format, c.width);
    return TRUE;
}

void CSelfCloseListDlg::Fill(const std::string& investor, const std::string& time,
                             const std::vector<SELFCLOSE>& records)
{
    SetWindowText(("期权自对冲报单查询,    帐号 " + investor + ",    查询时间 " + time).c_str());
    CListCtrl& l = List();
    l.DeleteAllItems();
    for (std::size_t r = 0; r < records.size(); ++r) {
        // SelfCloseRowTexts must give at least one text, since the first becomes the row's item
        // text; the rest go to columns 1, 2 and so on.
        const std::vector<std::string> texts = SelfCloseRowTexts(records[r]);
        const int row = l.InsertItem(static_cast<int>(r), texts[0].c_str());
        // The item data keeps the record's index in records, and that index is what a double click
        // passes to m_fnCancel.
        l.SetItemData(row, r);
        for (std::size_t c = 1; c < texts.size(); ++c)
            l.SetItemText(row, static_cast<int>(c), texts[c].c_str());
    }
}

BOOL CSelfCloseListDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == IDC_LISTPICK_LIST && hdr->code == NM_DBLCLK) {
        const int item = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        // iItem is -1 for a double click outside any row. Such clicks, and a missing m_fnCancel,
        // do nothing, yet the notification is still reported as handled.
        if (item >= 0 && item < List().GetItemCount() && m_fnCancel)
            m_fnCancel(static_cast<std::size_t>(List().GetItemData(item)));
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}
