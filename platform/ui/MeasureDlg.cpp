/*
 * Runs the tip popup. Create registers its one-edit template once and makes the window.
 * OnInitDialog stores the screen size and the edit font's character width and line height. Measure
 * uses these to size the tip around its text and caption, places it with PlaceTip, shows it
 * without activating it, and records the caller's owner and flag. Hide clears that record. Create
 * must come before Measure, since Measure looks up the edit control in the window.
 */
#include "platform/ui/MeasureDlg.h"

#include "platform/core/Resource.h"
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
// Pixels added to the caption's text width for the icon and buttons that share its bar.
constexpr int kCaptionButtons = 96;

// Registers the template only when it is not yet known, so repeated Create calls reuse the first
// one.
void RegisterMeasureTemplate()
{
    if (FindDialogTemplate(IDD_MEASURE))
        return;
    RegisterDialogTemplate(IDD_MEASURE,
                           DialogTemplate{"",
                                          WS_POPUP | WS_CAPTION,
                                          120,
                                          40,
                                          {{IDC_MEASURE_TEXT, "edit", "", ES_MULTILINE | ES_READONLY, 0, 0, 120, 40}}});
}

// Splits at '\n' and drops a trailing '\r', then stops at the first empty line. So "a\r\nb" gives
// {"a","b"}, "a\n\nb" gives {"a"}, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The bound is `<=` so that a last line without a newline is still read.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // an empty line ends the tip
        if (line.empty())
            break;
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}
} // namespace

CMeasureDlg::CMeasureDlg() : CDialog(IDD_MEASURE) {}

CMeasureDlg::~CMeasureDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CMeasureDlg::Create(CWnd* pParent)
{
    RegisterMeasureTemplate();
    m_pParentWnd = pParent;
    return CreateFromTemplate(pParent);
}

BOOL CMeasureDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        m_cxScreen = s->geometry().width();
        // The usable height is kept 30 pixels short of the screen's height; PlaceTip compares the
        // tip's bottom against it.
        m_cyScreen = s->geometry().height() - 30;
    }
    if (CWnd* edit = GetDlgItem(IDC_MEASURE_TEXT); edit && edit->GetWidget()) {
        const QFontMetrics fm(edit->GetWidget()->font());
        // Clamped to at least 1 so that sizes built from these values never collapse to zero.
        m_cxChar = std::max(1, fm.horizontalAdvance(QLatin1Char('T')));
        m_cyLine = std::max(1, fm.lineSpacing());
    }
    // a tip never takes the focus from the page under the mouse
    if (QWidget* w = GetWidget()) {
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    }
    return TRUE;
}

void CMeasureDlg::OnSize(UINT, int cx, int cy)
{
    if (CWnd* edit = GetDlgItem(IDC_MEASURE_TEXT))
        edit->MoveWindow(0, 0, cx, cy);
}

void CMeasureDlg::Measure(int x, int y, const std::string& title, const std::string& text, DWORD owner, BYTE flag)
{
    // The focus is taken before the tip is moved and shown, so that it can be handed back at the
    // end.
    CWnd* focus = CWnd::GetFocus();
    const std::vector<std::string> lines = SplitLines(text);
    // widths measured in the edit's font: a Chinese character is wider than a Latin one
    int longest = 0;
    QFontMetrics fm(QApplication::font());
    CWnd* edit = GetDlgItem(IDC_MEASURE_TEXT);
    if (edit && edit->GetWidget())
        fm = QFontMetrics(edit->GetWidget()->font());
    for (const std::string& l : lines)
        longest = std::max(longest, fm.horizontalAdvance(QString::fromStdString(l)));
    // the caption shares its bar with the window's icon and buttons
    longest = std::max(longest, fm.horizontalAdvance(QString::fromStdString(title)) + kCaptionButtons);
    // Example: a longest width of 200 with m_cxChar 8 gives 200 + 8 + 5 + 8 = 221 pixels.
    const int width = longest + m_cxChar + 5 + 8;
    // Example: 3 lines at 16 pixels give 48 + 30 = 78. With no lines, the tip is still one line
    // high.
    const int height = m_cyLine * std::max<int>(1, static_cast<int>(lines.size())) + 30;
    const CPoint at = PlaceTip(x, y, width, height, m_cxScreen, m_cyScreen);
    m_strTitle = title;
    m_strText.clear();
    for (const std::string& l : lines)
        m_strText += (m_strText.empty() ? "" : "\r\n") + l;
    SetWindowText(title.c_str());
    MoveWindow(at.x, at.y, width, height);
    SetDlgItemText(IDC_MEASURE_TEXT, m_strText.c_str());
    ShowWindow(SW_SHOWNOACTIVATE);
    // These record what is on show; callers compare m_nOwner and m_nFlag before asking for the
    // same tip again.
    m_bShown = 1;
    m_nOwner = owner;
    m_nFlag = flag;
    if (focus && focus != this)
        focus->SetFocus();
}

void CMeasureDlg::Hide()
{
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
    // Clearing the owner and flag means the next Measure call, even for the same record, is
    // treated as a new tip.
    m_bShown = 0;
    m_nOwner = 0;
    m_nFlag = 0;
}

// Example: x=1000, width 100, cxScreen 1024 gives 1110 > 1024, so left = 890. y=700, height 78,
// cyScreen 738 gives 778 > 738, so top = 622.
CPoint PlaceTip(int x, int y, int width, int height, int cxScreen, int cyScreen)
{
    int left = x + 10;
    if (x + 10 + width > cxScreen)
        left = x - 10 - width;
    int top = y;
    if (y + height > cyScreen)
        top = y - height;
    return CPoint(left, top);
}
