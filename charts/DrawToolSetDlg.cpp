/*
 * Builds and runs the dialog that edits the draw pool's continuous-use mask, with one check box
 * per drawing tool. The constructor registers the dialog template once. OnInitDialog sets box k
 * from bit k of m_nToolContinuous, and OnOK writes the boxes back into the same bits, leaving any
 * higher bits of the mask as they were.
 */
#include "charts/DrawToolSetDlg.h"

#include "pages/core/TechDrawPool.h"
#include "platform/core/Resource.h"

// kTools[k] is the tool of check box IDC_DRAW_CONTINUOUS_FIRST + k, which is the same k as its bit
// in the mask.
const UINT CDrawToolSetDlg::kTools[7] = {ID_DRAW_SEGMENT, ID_DRAW_LINE,      ID_DRAW_RAY,      ID_DRAW_RECT,
                                         ID_DRAW_ELLIPSE, ID_DRAW_RISE_MARK, ID_DRAW_FALL_MARK};

namespace {
void RegisterTemplate()
{
    // A template already registered is kept, so building a second dialog adds no second copy.
    if (FindDialogTemplate(IDD_DRAW_TOOL_SET_DLG))
        return;
    std::vector<DialogItem> items = {{0, "group", "可连续使用工具", 0, 7, 7, 166, 84}};
    static const char* const names[7] = {"线段", "直线", "射线", "矩形", "圆和椭圆", "上涨标记", "下跌标记"};
    // The boxes sit two to a row: box k goes to column k % 2 and row k / 2, so box 5 lands at x
    // 94, y 52.
    for (int k = 0; k < 7; ++k)
        items.push_back({static_cast<UINT>(IDC_DRAW_CONTINUOUS_FIRST + k), "check", names[k], WS_TABSTOP,
                         static_cast<short>(16 + (k % 2) * 78), static_cast<short>(20 + (k / 2) * 16), 70, 12});
    items.push_back({0, "static", "说明:按鼠标右键停用", 0, 10, 96, 160, 10});
    items.push_back({IDOK, "defbutton", "确认", WS_TABSTOP, 52, 112, 56, 14});
    items.push_back({IDCANCEL, "button", "取消", WS_TABSTOP, 117, 112, 56, 14});
    RegisterDialogTemplate(IDD_DRAW_TOOL_SET_DLG,
                           DialogTemplate{"画线工具设置", WS_POPUP | WS_CAPTION | WS_SYSMENU, 180, 134, items});
}
} // namespace

CDrawToolSetDlg::CDrawToolSetDlg(CWnd* parent) : CDialog(IDD_DRAW_TOOL_SET_DLG, parent), CServicesOfWindow(parent)
{
    RegisterTemplate();
}

BOOL CDrawToolSetDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int k = 0; k < 7; ++k)
        CheckDlgButton(IDC_DRAW_CONTINUOUS_FIRST + k, (Services().DrawPool().m_nToolContinuous >> k) & 1);
    UpdateData(FALSE);
    return TRUE;
}

void CDrawToolSetDlg::OnOK()
{
    UpdateData(TRUE);
    // Starting from the stored mask and only setting or clearing bits 0 to 6 leaves every other
    // bit of the mask unchanged.
    DWORD mask = Services().DrawPool().m_nToolContinuous;
    for (int k = 0; k < 7; ++k) {
        if (IsDlgButtonChecked(IDC_DRAW_CONTINUOUS_FIRST + k) == 1)
            mask |= 1u << k;
        else
            mask &= ~(1u << k);
    }
    // takes effect at once; the frame writes it back when it closes
    Services().DrawPool().m_nToolContinuous = mask;
    EndDialog(IDOK);
}
