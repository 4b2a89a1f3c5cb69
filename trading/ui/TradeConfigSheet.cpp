/*
 * Builds and drives a two-page trade settings sheet over a TRADESETTINGSEDIT bundle that its
 * opener hands in and reads back. RegisterTradeConfigTemplates lays out both page templates in
 * dialog units; each page constructor calls it, so whichever page is built first registers them.
 * The base page copies the switch bytes and numbers into its own fields in OnInitDialog, moves
 * them to and from the controls with DDX, and writes them back in OnOK: the block file only when
 * ApplyBasePage reports a change, then the [System] values. Hot keys are written into the bundle
 * as they are typed. The varieties page lists the market's futures varieties and, on a
 * double-click, edits one record's four defaults in place and rewrites the variety file.
 */
#include "trading/ui/TradeConfigSheet.h"

#include "market/FutVariety.h"
#include "pages/PageServices.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "trading/ui/InputDialogs.h"

#include <cstdio>
#include <cstdlib>

namespace {

// the switch boxes' texts by byte (empty: the byte is no switch)
const char* const kSwitchText[27] = {"一键下单需确认",
                                     "普通下单和快速平仓需确认",
                                     "撤单需确认",
                                     "预埋单委托发送需确认",
                                     "一键下单开仓采用默认止损点数止损",
                                     "一键下单开仓采用默认止盈点数止盈",
                                     "反手单与平仓单同时申报(会冻结双份资金)",
                                     "2.选用简易下单窗口",
                                     "4.启用小键盘下单模式",
                                     "1.启用多帐户批量下单",
                                     "如果开仓下单启用了与行情联动",
                                     "3.下单后窗口继续保留以便连续下单",
                                     "一键下单的报单,",
                                     "清除上次报单手数",
                                     "采用键盘一键下单(不选:用鼠标一键下单)",
                                     "",
                                     "隐藏手数快捷输入按钮",
                                     "委托价格排在委托手数后",
                                     "性能优化(若帐户很多或委托单很多,启用)",
                                     "一键下单按默认追踪止损点数追踪止损",
                                     "简易下单窗口止损止盈按一键下单规则",
                                     "",
                                     "启用对价快速平仓",
                                     "隐藏FAK FOK交易指令选择",
                                     "隐藏价格联动选择",
                                     "隐藏下单窗口行情显示",
                                     "最简洁"};
// Labels of the six hot-key edits: label i goes with edit IDC_TCFG_HOTKEY_FIRST + i and with
// character i of strHotKeys.
const char* const kHotKeyText[6] = {"对卖价买", "挂买价买", "对买价卖", "挂卖价卖", "最新价买", "最新价卖"};
// Combo entries whose index is stored as nWtFocus, so their order is the stored meaning; OnOK
// keeps only indexes 0-7.
const char* const kWtFocus[8] = {"手数", "价格",  "合约", "下单按钮", "客户(多帐户批量)", "方式(多帐户批量)",
                                 "买卖", "开平仓"};
// Shared by both templates; the varieties list and its hint line are sized from these.
constexpr short kPageWidth = 396, kPageHeight = 236;

} // namespace

void RegisterTradeConfigTemplates()
{
    // The second page constructor calls this again, and the guard keeps it from registering twice.
    if (FindDialogTemplate(IDD_TRADECFG_BASE))
        return;
    DialogTemplate base{"基本", WS_CHILD, kPageWidth, kPageHeight, {}};
    // the switches: bytes 0-13 on the left (10 with its second line), the rest on the right
    int y = 4;
    // Rows are 11 units apart from y 4. Byte 10 takes an extra row, so byte 11 sits at 136 and
    // byte 13 at 158, which leaves the left column ending above the number rows at 180.
    for (int b = 0; b <= 13; ++b, y += 11) {
        // Byte 12 shares its row with the seconds edit and the trailing label, which is why its
        // box is only 74 wide.
        if (b == 12) {
            base.Add(TaBaseSwitchBox(b), "check", kSwitchText[b], WS_TABSTOP, 6, y, 74, 10);
            base.Add(IDC_TCFG_AUTODEL_SECS, "edit", "", WS_TABSTOP, 82, y - 1, 20, 12);
            base.Add(0, "static", "秒不成交则撤单", 0, 106, y, 80, 10);
            continue;
        }
        base.Add(TaBaseSwitchBox(b), "check", kSwitchText[b], WS_TABSTOP, 6, y, 190, 10);
        if (b == 10) {
            y += 11;
            base.Add(0, "static", "则采用默认止损点数止损并联动", 0, 18, y, 178, 10);
        }
    }
    y = 4;
    // Bytes 15 and 21 are skipped because their texts are empty. With 11 boxes, y ends at 125, so
    // the risk group starts at 127 and the sound box at 157.
    for (int b : {14, 16, 17, 18, 19, 20, 22, 23, 24, 25, 26}) {
        base.Add(TaBaseSwitchBox(b), "check", kSwitchText[b], WS_TABSTOP, 202, y, 190, 10);
        y += 11;
    }
    base.Add(0, "group", "风险度算法", 0, 202, y + 2, 190, 26);
    // WS_GROUP makes the two radios one group: DDX_Radio stores 0 for margin/equity and 1 for
    // equity/margin in the risk byte.
    base.Add(IDC_TCFG_RISK_MARGIN, "radio", "保证金/权益*100% ", WS_GROUP | WS_TABSTOP, 208, y + 13, 90, 10);
    base.Add(IDC_TCFG_RISK_EQUITY, "radio", "权益/保证金", 0, 300, y + 13, 80, 10);
    base.Add(IDC_TCFG_SOUND_OFF, "check", "提示音关闭", WS_TABSTOP, 202, y + 32, 90, 10);
    // the numbers, three to a row
    const struct {
        UINT id;
        const char* label;
    } kNumbers[] = {{IDC_TCFG_MASK_DIGITS, "价格输入框默认修改位数:"}, {IDC_TCFG_PRICE_DOTS, "对价时超价点数:"},
                    {IDC_TCFG_GUAJIA_DOTS, "挂价时超价点数:"},         {IDC_TCFG_KBD_VARIETY, "小键盘下单默认品种:"},
                    {IDC_TCFG_FONT, "交易管理窗列表字号(0-2):"},       {IDC_TCFG_WTFOCUS, "下单后光标停留位置"}};
    for (int i = 0; i < 6; ++i) {
        // Example: i = 4 gives x = 6 + 130 = 136 and row = 180 + 17 = 197.
        const int x = 6 + (i % 3) * 130, row = 180 + (i / 3) * 17;
        // The focus entry takes a drop-down list instead of an edit, with a narrower label.
        if (kNumbers[i].id == IDC_TCFG_WTFOCUS) {
            base.Add(0, "static", kNumbers[i].label, 0, x, row + 2, 72, 10);
            base.Add(IDC_TCFG_WTFOCUS, "combo", "", CBS_DROPDOWNLIST | WS_TABSTOP, x + 72, row - 1, 56, 13);
            continue;
        }
        base.Add(0, "static", kNumbers[i].label, 0, x, row + 2, 100, 10);
        base.Add(kNumbers[i].id, "edit", "", WS_TABSTOP, x + 102, row, 22, 12);
    }
    for (int i = 0; i < 6; ++i) {
        // Example: i = 5 puts the label at 326 and its edit at 366-380, inside the 396-wide page.
        const int x = 6 + i * 64, row = 218;
        base.Add(0, "static", kHotKeyText[i], 0, x, row + 2, 38, 10);
        base.Add(IDC_TCFG_HOTKEY_FIRST + static_cast<UINT>(i), "edit", "", WS_TABSTOP, x + 40, row, 14, 12);
    }
    RegisterDialogTemplate(IDD_TRADECFG_BASE, std::move(base));
    RegisterDialogTemplate(
        IDD_TRADECFG_VARIETIES,
        DialogTemplate{"期货合约",
                       WS_CHILD,
                       kPageWidth,
                       kPageHeight,
                       {{IDC_TCFG_VARIETIES, "listctrl", "", WS_TABSTOP, 4, 4, kPageWidth - 8, kPageHeight - 20},
                        {0, "static", "双击一行修改该品种的默认手数和止损止盈点数", 0, 6, kPageHeight - 13,
                         kPageWidth - 12, 10}}});
}

// ---------------------------------------------------------------- base page

CTradeCfgBasePage::CTradeCfgBasePage(TRADESETTINGSEDIT& edit) : CPropertyPage(IDD_TRADECFG_BASE, "基本"), m_e(edit)
{
    RegisterTradeConfigTemplates();
}

BOOL CTradeCfgBasePage::OnInitDialog()
{
    // The flag stays set until the end so that the EN_CHANGE notifications raised by the
    // SetDlgItemText calls below are not taken as typing in OnCommand.
    m_bFilling = true;
    CPropertyPage::OnInitDialog();
    auto* focus = static_cast<CComboBox*>(GetDlgItem(IDC_TCFG_WTFOCUS));
    for (const char* t : kWtFocus)
        focus->AddString(t);
    // A stored index outside the eight entries leaves the combo with no selection; OnOK then keeps
    // the stored value.
    focus->SetCurSel(m_e.values.nWtFocus);
    // The bytes are copied into ints so DDX can bind them; m_e.block stays untouched until OnOK.
    for (int i = 0; i < 27; ++i)
        m_page[static_cast<std::size_t>(i)] = m_e.block[static_cast<std::size_t>(i)];
    // a stored risk byte above 1 is 1, a font size above 2 is 0
    if (m_page[kTaBaseRisk] > 1)
        m_page[kTaBaseRisk] = m_e.block[kTaBaseRisk] = 1;
    if (m_page[kTaBaseFont] > 2)
        m_page[kTaBaseFont] = 0;
    // The font edit binds m_nFont, and OnOK copies it back into its byte.
    m_nFont = m_page[kTaBaseFont];
    m_nMaskDigits = m_e.values.nPriceMaskDigits;
    m_nAutoDel = m_e.values.nOnekeyAutoDelSecs;
    m_nPriceDots = m_e.values.nPriceMoreDots;
    m_nGuajiaDots = m_e.values.nGuajiaMoreDots;
    m_nWtFocus = m_e.values.nWtFocus;
    // OnOK compares the typed text with this same code, so leaving it as shown never triggers a
    // lookup.
    SetDlgItemText(IDC_TCFG_KBD_VARIETY, KbdVarietyCode(m_e.values.strKbdVariety).c_str());
    for (int i = 0; i < 6; ++i) {
        // One character per edit.
        static_cast<CEdit*>(GetDlgItem(static_cast<int>(IDC_TCFG_HOTKEY_FIRST) + i))->LimitText(1);
        // A hot-key string shorter than six shows a space for each missing key.
        const char key =
            i < static_cast<int>(m_e.strHotKeys.size()) ? m_e.strHotKeys[static_cast<std::size_t>(i)] : ' ';
        SetDlgItemText(static_cast<int>(IDC_TCFG_HOTKEY_FIRST) + i, std::string(1, key).c_str());
    }
    static_cast<CButton*>(GetDlgItem(IDC_TCFG_SOUND_OFF))->SetCheck(m_e.bSoundOff ? 1 : 0);
    // Pushes m_page and the number fields into the controls.
    UpdateData(FALSE);
    m_bFilling = false;
    return TRUE;
}

void CTradeCfgBasePage::DoDataExchange(CDataExchange* pDX)
{
    // Bytes for which TaBaseSwitchBox gives 0 have no box and are not exchanged.
    for (int b = 0; b < 27; ++b)
        if (const UINT box = TaBaseSwitchBox(b))
            DDX_Check(pDX, static_cast<int>(box), m_page[static_cast<std::size_t>(b)]);
    // OnInitDialog has already forced the risk byte to 0 or 1, which matches the two radios.
    DDX_Radio(pDX, IDC_TCFG_RISK_MARGIN, m_page[kTaBaseRisk]);
    // Each DDV check bounds the value just read: mask digits 0-9, auto-cancel seconds 1-100, both
    // dot counts 0-100, font 0-2.
    DDX_Text(pDX, IDC_TCFG_MASK_DIGITS, m_nMaskDigits);
    DDV_MinMaxInt(pDX, m_nMaskDigits, 0, 9);
    DDX_Text(pDX, IDC_TCFG_AUTODEL_SECS, m_nAutoDel);
    DDV_MinMaxInt(pDX, m_nAutoDel, 1, 100);
    DDX_Text(pDX, IDC_TCFG_PRICE_DOTS, m_nPriceDots);
    DDV_MinMaxInt(pDX, m_nPriceDots, 0, 100);
    DDX_Text(pDX, IDC_TCFG_GUAJIA_DOTS, m_nGuajiaDots);
    DDV_MinMaxInt(pDX, m_nGuajiaDots, 0, 100);
    DDX_Text(pDX, IDC_TCFG_FONT, m_nFont);
    DDV_MinMaxInt(pDX, m_nFont, 0, 2);
}

BOOL CTradeCfgBasePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Only EN_CHANGE from the six hot-key edits, outside filling, is handled here; everything else
    // goes to the base class.
    if (id < IDC_TCFG_HOTKEY_FIRST || id > IDC_TCFG_HOTKEY_LAST || HIWORD(wParam) != EN_CHANGE || m_bFilling)
        return CPropertyPage::OnCommand(wParam, lParam);
    // a digit is the hot key at once; anything else puts the key back
    const std::size_t n = id - IDC_TCFG_HOTKEY_FIRST;
    // Pads with spaces so that index n (0-5) is valid even when the stored string is short.
    if (m_e.strHotKeys.size() < 6)
        m_e.strHotKeys.resize(6, ' ');
    const std::string text = GetDlgItemText(static_cast<int>(id)).c_str();
    // Example: with "123479", typing 5 into the third edit (n = 2) gives "125479"; typing a letter
    // there puts '3' back.
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        m_e.strHotKeys[n] = text[0];
    } else {
        // Without the flag, restoring the text would raise EN_CHANGE and re-enter this handler.
        m_bFilling = true;
        SetDlgItemText(static_cast<int>(id), std::string(1, m_e.strHotKeys[n]).c_str());
        m_bFilling = false;
        GetDlgItem(static_cast<int>(id))->SetFocus();
    }
    return TRUE;
}

void CTradeCfgBasePage::OnOK()
{
    // The font goes back into its byte before ApplyBasePage, so a font change alone counts as a
    // change.
    m_page[kTaBaseFont] = m_nFont;
    bool changed = false;
    const TABASEBLOCK block = ApplyBasePage(m_e.block, m_page, changed);
    if (changed) {
        m_e.block = block;
        m_e.bBlockChanged = true;
        // a file that cannot be written is left as it was
        WriteTaBaseBlock(m_e.strBlockFile, block);
    }
    // The values as they were before these edits are handed to Save together with the new ones.
    const TRADESYSTEMVALUES was = m_e.values;
    m_e.values.nPriceMaskDigits = m_nMaskDigits;
    m_e.values.nOnekeyAutoDelSecs = m_nAutoDel;
    m_e.values.nPriceMoreDots = m_nPriceDots;
    m_e.values.nGuajiaMoreDots = m_nGuajiaDots;
    const int focus = static_cast<CComboBox*>(GetDlgItem(IDC_TCFG_WTFOCUS))->GetCurSel();
    // GetCurSel gives -1 when nothing is selected, and the stored focus is kept.
    if (focus >= 0 && focus <= 7)
        m_e.values.nWtFocus = focus;
    const std::string code = GetDlgItemText(IDC_TCFG_KBD_VARIETY).c_str();
    // Only a one- or two-character code that differs from the shown one is looked up; a code with
    // no matching variety leaves strKbdVariety as it was.
    if ((code.size() == 1 || code.size() == 2) && code != KbdVarietyCode(was.strKbdVariety)) {
        const int v = FindVarietyByCode(Services().Market().FutVarieties(), code);
        if (v >= 0)
            m_e.values.strKbdVariety = KbdVarietyValue(Services().Market().FutVarieties()[static_cast<std::size_t>(v)]);
    }
    m_e.values.Save(m_e.strTradeIni, was);
    m_e.bSoundOff = static_cast<CButton*>(GetDlgItem(IDC_TCFG_SOUND_OFF))->GetCheck() != 0;
}

// ---------------------------------------------------------------- varieties page

CTradePzCfgPage::CTradePzCfgPage(TRADESETTINGSEDIT& edit) : CPropertyPage(IDD_TRADECFG_VARIETIES, "期货合约"), m_e(edit)
{
    RegisterTradeConfigTemplates();
}

BOOL CTradePzCfgPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    CListCtrl& l = List();
    l.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    const struct {
        const char* text;
        int width;
        int format;
    } kColumns[] = {{"交易所", 48, LVCFMT_RIGHT},   {"代码", 38, LVCFMT_LEFT},         {"最小价位", 60, LVCFMT_RIGHT},
                    {"每手量", 48, LVCFMT_RIGHT},   {"默认手数", 60, LVCFMT_RIGHT},    {"默认止损", 60, LVCFMT_RIGHT},
                    {"默认止盈", 60, LVCFMT_RIGHT}, {"默认追踪止损", 85, LVCFMT_RIGHT}};
    // Column 0 holds the exchange name set by InsertItem, and FillRow fills columns 1-7.
    for (int c = 0; c < 8; ++c)
        l.InsertColumn(c, kColumns[c].text, kColumns[c].format, kColumns[c].width);
    // A row's index is its index in FutVarieties, which FillRow and EditRow both rely on.
    for (std::size_t i = 0; i < Services().Market().FutVarieties().size(); ++i) {
        l.InsertItem(static_cast<int>(i), VarietyExchangeName(Services().Market().FutVarieties()[i]).c_str());
        FillRow(static_cast<int>(i));
    }
    return TRUE;
}

void CTradePzCfgPage::FillRow(int row)
{
    const FUTVARIETYREC& r = Services().Market().FutVarieties()[static_cast<std::size_t>(row)];
    char step[32];
    // Example: a step of 0.2 shows as "0.200".
    std::snprintf(step, sizeof step, "%.3f", r.dPriceStep);
    const std::string cells[] = {VarietyCode(r),
                                 step,
                                 std::to_string(r.nMultiplier),
                                 std::to_string(r.nDefaultLots),
                                 std::to_string(r.nStopLoss),
                                 std::to_string(r.nTakeProfit),
                                 std::to_string(r.nTrailing)};
    for (int c = 0; c < 7; ++c)
        List().SetItemText(row, c + 1, cells[c].c_str());
}

BOOL CTradePzCfgPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // iItem is -1 for a double-click below the rows, and EditRow rejects it.
    if (hdr && hdr->idFrom == IDC_TCFG_VARIETIES && hdr->code == NM_DBLCLK) {
        EditRow(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
        return TRUE;
    }
    return CPropertyPage::OnNotify(wParam, lParam, pResult);
}

void CTradePzCfgPage::EditRow(int row)
{
    // Out-of-range rows are ignored.
    if (row < 0 || row >= static_cast<int>(Services().Market().FutVarieties().size()))
        return;
    // A reference into the market's table, so kept values take effect in the table itself.
    FUTVARIETYREC& r = Services().Market().FutVarieties()[static_cast<std::size_t>(row)];
    CTradeInputDlg dlg(this);
    dlg.m_strCaption = "合约代码: " + VarietyCode(r);
    dlg.m_astrLabel[0] = "默认下单手数";
    dlg.m_astrLabel[1] = "默认止损点数";
    dlg.m_astrLabel[2] = "默认止盈点数";
    dlg.m_astrLabel[3] = "默认追踪止损点数";
    dlg.m_anValue[0] = r.nDefaultLots;
    dlg.m_anValue[1] = r.nStopLoss;
    dlg.m_anValue[2] = r.nTakeProfit;
    dlg.m_anValue[3] = r.nTrailing;
    if (dlg.DoModal() != IDOK)
        return;
    bool changed = false;
    // values outside 0-4999 are left as they were
    auto take = [&changed](long v, long old) {
        if (v < 0 || v > 4999 || v == old)
            return old;
        changed = true;
        return v;
    };
    // Values in 0-4999 fit the int16_t fields that take three of them.
    r.nDefaultLots = static_cast<int32_t>(take(dlg.m_anValue[0], r.nDefaultLots));
    r.nStopLoss = static_cast<int16_t>(take(dlg.m_anValue[1], r.nStopLoss));
    r.nTakeProfit = static_cast<int16_t>(take(dlg.m_anValue[2], r.nTakeProfit));
    r.nTrailing = static_cast<int16_t>(take(dlg.m_anValue[3], r.nTrailing));
    // Nothing kept means no redraw and no file write.
    if (!changed)
        return;
    FillRow(row);
    // the whole table goes into a new file renamed over the old: the record is never half-written
    WriteFutureVarieties(Services().Market(), m_e.strVarietyFile);
}

// ---------------------------------------------------------------- sheet

CTradeConfigSheet::CTradeConfigSheet(const std::string& caption, TRADESETTINGSEDIT& edit, CWnd* parent, int first)
    : CPropertySheet(caption, parent, first), m_base(edit), m_pz(edit)
{
    // the pages read the bundle of the window that opens the sheet
    const CPageServices& services = CServicesOfWindow(parent).Services();
    // The services are given before the pages are added, so they are in place before any
    // OnInitDialog reads Services().
    m_base.GiveServices(services);
    m_pz.GiveServices(services);
    // Adding the pages in this order makes 0 the base page and 1 the varieties page for `first`.
    AddPage(&m_base);
    AddPage(&m_pz);
}
