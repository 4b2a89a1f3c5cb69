/*
 * Builds and runs the parameter dialog of a formula indicator. The constructor copies the
 * formula's stored header and the indicator's current values. OnInitDialog shows a row for each
 * used slot, the line-count field, the average-line switch and the colour grid. Spin steps, colour
 * edits and the switch recompute the owner at once and call the preview callback. OnOK pulls
 * values into each slot's range, copies changed ones into the header unless the change is personal
 * only, and writes the header only when its bytes differ. EditIndicatorParamsPending picks the
 * dialog by indicator kind and reports written formulas.
 */
#include "formula/ui/IndicatorParamDlg.h"

#include "formula/FormulaStore.h"
#include "formula/TechObjFormer.h"
#include "formula/ui/MikeParamDlg.h"
#include "formula/ui/VolumeParamDlg.h"
#include "platform/core/Codec.h"
#include "platform/ui/App.h"
#include "platform/ui/DialogCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// The number of parameter slots, matching the six-element value arrays.
constexpr int kSlots = 6;

// The field is fixed-size and may have no terminator, so strnlen stops at n before the GBK text is
// converted to UTF-8.
std::string SlotText(const char* field, std::size_t n) { return GbkToUtf8(std::string_view(field, strnlen(field, n))); }

std::string FloatText(float v)
{
    char buf[32];
    // With %g, 5.0 shows as "5" and 0.25 as "0.25".
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// the colourable lines of a formula indicator (every line that is not a variable), in order
std::vector<DWORD> LineColors(const CTechObjFormer& f)
{
    std::vector<DWORD> out;
    for (int i = 0; i < f.m_nLineCount; ++i)
        if (!(f.Eval().Line(i).byKind & CFormulaEval::LK_VARIABLE))
            out.push_back(f.GetLineColor(i));
    return out;
}
} // namespace

void RegisterIndicatorParamDlgTemplate()
{
    // The template is registered once; later dialogs reuse it.
    if (FindDialogTemplate(IDD_INDICATOR_PARAM_DLG))
        return;
    const UINT kLabel = 0xFFFF;
    DialogTemplate t{"参数设置", WS_POPUP | WS_CAPTION | WS_SYSMENU, 330, 214, {}};
    t.items.push_back({kLabel, "static", "参数", 0, 7, 6, 96, 10});
    t.items.push_back({kLabel, "static", "缺省值", 0, 160, 6, 40, 10});
    // Slot i's row sits at y = 20 + 18·i (slot 5 at 110), holding label, value edit, spin and
    // read-only default; each kind's IDs run consecutively from its FIRST ID, so OnNotify gets i
    // back by subtraction.
    for (int i = 0; i < kSlots; ++i) {
        const short y = static_cast<short>(20 + i * 18);
        t.items.push_back(
            {static_cast<UINT>(IDC_PARAM_LABEL_FIRST + i), "static", "", 0, 7, static_cast<short>(y + 2), 96, 10});
        t.items.push_back(
            {static_cast<UINT>(IDC_PARAM_VALUE_FIRST + i), "edit", "", WS_TABSTOP | ES_AUTOHSCROLL, 106, y, 40, 13});
        t.items.push_back({static_cast<UINT>(IDC_PARAM_SPIN_FIRST + i), "spin", "", 0, 146, y, 10, 13});
        t.items.push_back({static_cast<UINT>(IDC_PARAM_DEFAULT_FIRST + i), "edit", "", ES_READONLY, 160, y, 40, 13});
    }
    t.items.push_back({IDC_PARAM_LINE_PROMPT, "static", "只显示指标线条数(空表示全部显示):", 0, 7, 134, 160, 10});
    t.items.push_back({IDC_PARAM_LINE_COUNT, "edit", "", WS_TABSTOP, 170, 132, 30, 13});
    t.items.push_back({IDC_PARAM_PERSONAL, "check", "本次参数设置仅为个性化设置", WS_TABSTOP, 7, 152, 190, 12});
    t.items.push_back({IDC_PARAM_MOVING_AVERAGE, "check", "用移动平均线代替分时均线", WS_TABSTOP, 7, 168, 190, 12});
    t.items.push_back({IDC_PARAM_COLOR_PROMPT, "static", "颜色设置:", 0, 212, 6, 110, 10});
    t.items.push_back({IDC_PARAM_COLOR_HINT, "static", "(双击修改颜色)", 0, 212, 160, 110, 10});
    t.items.push_back({IDC_PARAM_NOTES, "button", "指标用法注释", WS_TABSTOP, 7, 192, 70, 14});
    t.items.push_back({IDOK, "defbutton", "确定", WS_TABSTOP, 200, 192, 56, 14});
    t.items.push_back({IDCANCEL, "button", "取消", WS_TABSTOP, 264, 192, 56, 14});
    RegisterDialogTemplate(IDD_INDICATOR_PARAM_DLG, std::move(t));
}

CIndicatorParamDlg::CIndicatorParamDlg(CFormulaStore* store, int index, const float values[6],
                                       std::vector<DWORD>* colors, DWORD reserved, CTechObjFormer* owner,
                                       std::function<void()> preview, CWnd* parent)
    : CDialog(IDD_INDICATOR_PARAM_DLG, parent), m_pColors(colors), m_pOwner(owner), m_nIndex(index), m_pStore(store),
      m_dwReserved(reserved), m_fnPreview(std::move(preview))
{
    RegisterIndicatorParamDlgTemplate();
    // Without a store or a formula at index, the header stays zeroed and no slot is used.
    const CFormulaBlob* blob = store ? store->GetFormula(index) : nullptr;
    if (blob)
        std::memcpy(&m_header, blob->Data(), sizeof m_header);
    // The clamp keeps the count within 0..6 so the six-element arrays are never overrun; values
    // must hold at least that many entries.
    m_nParamCount = blob ? std::clamp(GetParamCount(m_header), 0, kSlots) : 0;
    for (int i = 0; i < m_nParamCount; ++i) {
        m_afValue[i] = m_afInitial[i] = values[i];
        m_afDefault[i] = m_header.aParams[i].fDefault;
    }
    // A digit byte shows that digit in the line-count field; any other byte leaves the field
    // empty.
    if (m_header.byReserved >= '0' && m_header.byReserved <= '9')
        m_strLineCount = std::string(1, static_cast<char>(m_header.byReserved)).c_str();
}

BOOL CIndicatorParamDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // An index outside the store gives an empty name in the title.
    const std::string name =
        m_pStore && m_nIndex >= 0 && m_nIndex < m_pStore->GetCount() ? m_pStore->GetName(m_nIndex) : std::string();
    SetWindowText((name + " 参数设置,颜色设置,指标用法").c_str());
    auto show = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    // with the average-line switch the rows wait for its state (below)
    const bool averageSwitch = AverageSwitchShown();
    for (int i = 0; i < kSlots; ++i) {
        const FORMULAPARAM& p = m_header.aParams[i];
        // A slot is used only below the parameter count and with a non-empty name; rows of the
        // other slots are hidden.
        const bool used = i < m_nParamCount && p.szName[0] != 0;
        if (used) {
            std::string label = ParamNameUtf8(p);
            const std::string comment = SlotText(p.szComment, sizeof p.szComment);
            if (!comment.empty())
                label += " " + comment;
            SetDlgItemText(IDC_PARAM_LABEL_FIRST + i, label.c_str());
            if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_PARAM_SPIN_FIRST + i)))
                spin->SetRange(100, 0); // as the common control: the upper arrow steps negative
        }
        for (int id : {IDC_PARAM_LABEL_FIRST, IDC_PARAM_VALUE_FIRST, IDC_PARAM_SPIN_FIRST, IDC_PARAM_DEFAULT_FIRST})
            show(id + i, used && !averageSwitch);
    }
    // the line-count option only for formulas that have it
    show(IDC_PARAM_LINE_PROMPT, m_header.byReserved != 0);
    show(IDC_PARAM_LINE_COUNT, m_header.byReserved != 0);
    // the intraday average-line switch belongs to the multi-day trend's price line; the data exchange
    // has set its state, which shows the length's row or not
    show(IDC_PARAM_MOVING_AVERAGE, averageSwitch);
    if (averageSwitch)
        ShowAverageRows();
    // With colours, the grid fills the right-hand column, one row per colourable line keyed by its
    // 24-bit colour and labelled from "指标0"; without them, the prompts are hidden and the window
    // is narrowed by 120 pixels to drop that column.
    if (m_pColors) {
        m_wndColorGrid.m_bMode = 2;
        m_wndColorGrid.m_nNoHighlightCols = 1;
        m_wndColorGrid.SetColumnCount(2);
        m_wndColorGrid.Create(DialogUnitsToPixels(CRect(212, 18, 322, 156)), this, IDC_PARAM_COLOR_GRID,
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER);
        m_wndColorGrid.SetGridLines(3);
        m_wndColorGrid.SetColumnWidth(0, 50, FALSE);
        m_wndColorGrid.SetColumnWidth(1, 40, FALSE);
        m_wndColorGrid.StretchLastColumn();
        char buf[16];
        for (std::size_t i = 0; i < m_pColors->size(); ++i) {
            std::snprintf(buf, sizeof buf, "指标%d", static_cast<int>(i));
            m_wndColorGrid.AppendKeyedRow((*m_pColors)[i] & 0xFFFFFF, {"", buf}, 0, 0);
        }
        m_wndColorGrid.ResetScrollBarsNow();
    } else {
        show(IDC_PARAM_COLOR_PROMPT, false);
        show(IDC_PARAM_COLOR_HINT, false);
        CRect rc;
        GetWindowRect(&rc);
        MoveWindow(rc.left, rc.top, rc.Width() - 120, rc.Height());
    }
    // Set last, so OnCommand ignores the line-count and switch notifications raised before the
    // controls are filled.
    m_bReady = true;
    return TRUE;
}

void CIndicatorParamDlg::DoDataExchange(CDataExchange* pDX)
{
    // Only the used slots are exchanged; the default edits are filled but never read back.
    for (int i = 0; i < m_nParamCount; ++i) {
        DDX_Text(pDX, IDC_PARAM_VALUE_FIRST + i, m_afValue[i]);
        if (!pDX->m_bSaveAndValidate)
            DDX_Text(pDX, IDC_PARAM_DEFAULT_FIRST + i, m_afDefault[i]);
    }
    DDX_Text(pDX, IDC_PARAM_LINE_COUNT, m_strLineCount);
    DDX_Check(pDX, IDC_PARAM_PERSONAL, m_bPersonalOnly);
    DDX_Check(pDX, IDC_PARAM_MOVING_AVERAGE, m_bUseMovingAverage);
}

void CIndicatorParamDlg::ShowValue(int i)
{
    SetDlgItemText(IDC_PARAM_VALUE_FIRST + i, FloatText(m_afValue[i]).c_str());
}

void CIndicatorParamDlg::Preview()
{
    // This records that the chart already shows a change, which turns Cancel into OK.
    m_bLiveChanged = 1;
    if (m_fnPreview)
        m_fnPreview();
}

void CIndicatorParamDlg::StepParam(int i, int delta)
{
    // An out-of-range slot or a zero delta does nothing.
    if (i < 0 || i >= m_nParamCount || delta == 0)
        return;
    // the edit as the user left it; text that is no number keeps the last value
    const CString text = GetSafeHwnd() ? GetDlgItemText(IDC_PARAM_VALUE_FIRST + i) : CString();
    char* end = nullptr;
    const float typed = std::strtof(text.c_str(), &end);
    // "12x" reads as 12, while "abc" converts nothing, so the stored value is kept.
    float v = end && end != text.c_str() && std::isfinite(typed) ? typed : m_afValue[i];
    // A negative delta raises the value by 1: 10 becomes 11, then the slot's range applies, so
    // with fMax 8 it becomes 8.
    v += delta < 0 ? 1.0f : -1.0f;
    v = std::max(v, SlotMin(i));
    v = std::min(v, SlotMax(i));
    m_afValue[i] = v;
    if (GetSafeHwnd())
        ShowValue(i);
    if (m_pOwner) {
        // The owner is recomputed with every used value before the chart is repainted.
        m_pOwner->SetParamsAndRecalc(m_afValue, m_nParamCount);
        Preview();
    }
}

void CIndicatorParamDlg::EditColor(int row)
{
    if (!m_pColors || row < 0 || row >= static_cast<int>(m_pColors->size()))
        return;
    DWORD& c = (*m_pColors)[static_cast<std::size_t>(row)];
    CColorDialog dlg(c, CC_FULLOPEN, this);
    if (dlg.DoModal() != IDOK)
        return;
    // Only the 24 colour bits are kept, and the grid row's key is set so the row paints the new
    // colour.
    c = dlg.GetColor() & 0xFFFFFF;
    if (m_wndColorGrid.GetSafeHwnd()) {
        m_wndColorGrid.SetRowKey(row, c);
        m_wndColorGrid.Invalidate();
    }
    if (m_pOwner) {
        // The whole colour vector goes to the owner in grid order.
        m_pOwner->ApplyColors(m_pColors->data(), static_cast<int>(m_pColors->size()));
        Preview();
    }
}

void CIndicatorParamDlg::LineCountChanged()
{
    // Only formulas whose header has the option track the field.
    if (!m_header.byReserved)
        return;
    const CString text = GetDlgItemText(IDC_PARAM_LINE_COUNT);
    // The first character is stored if it is a digit, else a space: "35" gives '3', and empty text
    // gives ' '. A space is non-zero, so the option stays offered.
    const char c = !text.IsEmpty() && text[0] >= '0' && text[0] <= '9' ? text[0] : ' ';
    if (static_cast<BYTE>(c) != m_header.byReserved) {
        m_header.byReserved = static_cast<BYTE>(c);
        m_bChanged = 1;
    }
}

bool CIndicatorParamDlg::AverageSwitchShown() const
{
    // The chart must offer the switch, there must be an owner, and the owner must report it has
    // the switch.
    return m_bAverageOption && m_pOwner && m_pOwner->HasAverageLineSwitch();
}

void CIndicatorParamDlg::ShowAverageRows()
{
    // Only slot 0's row is toggled, and only shown when the switch is checked and slot 0 has a
    // name; the other rows stay hidden as OnInitDialog left them.
    const bool on = m_bUseMovingAverage && m_nParamCount > 0 && m_header.aParams[0].szName[0] != 0;
    for (int id : {IDC_PARAM_LABEL_FIRST, IDC_PARAM_VALUE_FIRST, IDC_PARAM_SPIN_FIRST, IDC_PARAM_DEFAULT_FIRST})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}

void CIndicatorParamDlg::AverageSwitchClicked()
{
    if (!AverageSwitchShown())
        return;
    m_bUseMovingAverage = IsDlgButtonChecked(IDC_PARAM_MOVING_AVERAGE) == BST_CHECKED ? 1 : 0;
    ShowAverageRows();
    if (!m_pOwner)
        return;
    // the switch is the program's: the indicator takes its copy as it is recomputed
    FormerChoices().nFenShiTuMa = m_bUseMovingAverage;
    m_pOwner->SetParamsAndRecalc(m_afValue, m_nParamCount);
    Preview();
}

void ShowUsageNotes(CWnd& owner, CFormulaStore* store, const std::string& name)
{
    std::string text, title;
    // With no store or no notes, a fixed text and a title built from the name are shown.
    if (!store || !store->GetUsageNotes(name, text, title)) {
        text = "该指标没有用法注释。";
        title = name + " 指标用法注释";
    }
    owner.MessageBox(text.c_str(), title.c_str(), MB_OK);
}

BOOL CIndicatorParamDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_PARAM_LINE_COUNT && code == EN_CHANGE) {
        // The line count is tracked live only after init and with an owner; OnOK reads it again in
        // every case.
        if (m_bReady && m_pOwner)
            LineCountChanged();
        return TRUE;
    }
    if (id == IDC_PARAM_MOVING_AVERAGE && code == BN_CLICKED) {
        if (m_bReady)
            AverageSwitchClicked();
        return TRUE;
    }
    if (id == IDC_PARAM_NOTES && code == BN_CLICKED) {
        ShowUsageNotes(*this, m_pStore, m_pStore ? m_pStore->GetName(m_nIndex) : std::string());
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CIndicatorParamDlg::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    const int id = static_cast<int>(hdr->idFrom);
    // Spin IDs are consecutive, so the slot is the ID minus IDC_PARAM_SPIN_FIRST.
    if (hdr->code == UDN_DELTAPOS && id >= IDC_PARAM_SPIN_FIRST && id < IDC_PARAM_SPIN_FIRST + kSlots) {
        StepParam(id - IDC_PARAM_SPIN_FIRST, reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        *pResult = 1; // the value lives in the edit, not in the arrows' position
        return TRUE;
    }
    // A double click on a colour grid row opens the chooser for that row.
    if (id == IDC_PARAM_COLOR_GRID && hdr->code == static_cast<UINT>(GVN_DBLCLK)) {
        EditColor(reinterpret_cast<const NM_GRIDVIEW*>(lParam)->iRow);
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

void CIndicatorParamDlg::OnOK()
{
    // If the exchange fails, the dialog stays open with nothing changed.
    if (!UpdateData(TRUE))
        return;
    // values outside a slot's range are pulled back into it, and shown so
    bool corrected = false;
    // With a range of [1, 100], a typed 0 becomes 1 and 250 becomes 100.
    for (int i = 0; i < m_nParamCount; ++i) {
        float& v = m_afValue[i];
        if (!(v >= SlotMin(i))) { // a value that is no number too
            v = SlotMin(i);
            corrected = true;
        } else if (v > SlotMax(i)) {
            v = SlotMax(i);
            corrected = true;
        }
    }
    if (corrected)
        for (int i = 0; i < m_nParamCount; ++i)
            ShowValue(i);
    // The used slots are compared by bytes; m_bChanged is set even for personal-only values, but
    // the store is written only when the header's bytes end up different.
    if (std::memcmp(m_afValue, m_afInitial, sizeof(float) * static_cast<std::size_t>(m_nParamCount)) != 0) {
        m_bChanged = 1;
        if (!m_bPersonalOnly)
            for (int i = 0; i < m_nParamCount; ++i)
                if (std::memcmp(&m_afValue[i], &m_afInitial[i], sizeof(float)) != 0)
                    m_header.aParams[i].fCurrent = m_afValue[i];
    }
    // This catches a line-count edit made without an owner, which OnCommand does not track.
    LineCountChanged();
    // the average-line choice is the program's setting, which the frame keeps
    if (AverageSwitchShown())
        FormerChoices().nFenShiTuMa = m_bUseMovingAverage ? 1 : 0;
    // the stored formula changes only where its bytes do: personal values stay with the chart
    if (m_bChanged && m_pStore) {
        const CFormulaBlob* blob = m_pStore->GetFormula(m_nIndex);
        // The header is compared with the stored bytes up to byHashCount; m_bStoreWritten is set
        // only when they differ and the write succeeds, and it tells the caller to notify the
        // charts.
        if (blob && std::memcmp(blob->Data(), &m_header, offsetof(FORMULAHEADER, byHashCount)) != 0 &&
            m_pStore->WriteFormulaParams(m_nIndex, m_header))
            m_bStoreWritten = true;
    }
    EndDialog(IDOK);
}

void CIndicatorParamDlg::OnCancel()
{
    // what the preview already showed on the chart is kept
    if (m_bLiveChanged) {
        // OnOK validates and ends with IDOK; when the exchange fails, it returns early and the
        // dialog stays open.
        OnOK();
        return;
    }
    EndDialog(IDCANCEL);
}

int EditFormulaIndicatorParams(CTechObjFormer& f, const IndicatorEditContext& ctx, std::vector<std::string>* pending)
{
    // found again by name: the store's positions move when formulas are removed
    const int index = ctx.pStore ? ctx.pStore->FindFormulaByName(f.m_strFormula) : 0xFFFF;
    if (index == 0xFFFF || !ctx.pStore->GetFormula(index))
        return 0;
    // The dialog edits this local copy of the colours, which reaches the indicator only after
    // IDOK.
    std::vector<DWORD> colors = LineColors(f);
    CIndicatorParamDlg dlg(ctx.pStore, index, f.m_aParamValues, &colors, 0, &f, ctx.fnPreview, AfxGetMainWnd());
    dlg.m_bAverageOption = ctx.bAverageLineOption;
    dlg.m_bUseMovingAverage = f.m_bFenShiTuMa;
    if (dlg.DoModal() != IDOK)
        return 0;
    // A Cancel after a preview also ends with IDOK through OnOK, so the previewed values and
    // colours are applied here too.
    f.SetParamsAndRecalc(dlg.m_afValue, dlg.m_nParamCount);
    f.ApplyColors(colors.data(), static_cast<int>(colors.size()));
    if (dlg.m_bStoreWritten) {
        // the charts showing the formula build it again: this indicator is not touched after
        const std::string name = ctx.pStore->GetName(index);
        // With pending, the name is collected for the caller; otherwise the store's broadcast is
        // called when it is set.
        if (pending)
            pending->push_back(name);
        else if (ctx.pStore->m_fnBroadcast)
            ctx.pStore->m_fnBroadcast(name);
    }
    return 1;
}

int EditIndicatorParams(CTechAnalysisObj& ind, const IndicatorEditContext& ctx)
{
    return EditIndicatorParamsPending(ind, ctx, nullptr);
}

int EditIndicatorParamsPending(CTechAnalysisObj& ind, const IndicatorEditContext& ctx,
                               std::vector<std::string>* pending)
{
    // Formula indicators use the formula dialog. MIKE and volume indicators use their own dialogs
    // keyed by the period key, then reload their parameters from that key; any other kind returns
    // 0.
    if (auto* f = dynamic_cast<CTechObjFormer*>(&ind))
        return EditFormulaIndicatorParams(*f, ctx, pending);
    const std::string key = ind.m_szPeriodKey;
    if (dynamic_cast<CTechAnalysisMIKE*>(&ind)) {
        CMikeParamDlg dlg(ind.m_szName, key.c_str(), AfxGetMainWnd());
        if (dlg.DoModal() != IDOK)
            return 0;
    } else if (dynamic_cast<CTechAnalysisVolume*>(&ind)) {
        CVolumeParamDlg dlg(ind.m_szName, key.c_str(), AfxGetMainWnd());
        if (dlg.DoModal() != IDOK)
            return 0;
    } else {
        return 0;
    }
    ind.LoadParams(key.c_str());
    return 1;
}
