#include "app/MessageBoxDlg.h"

#include "platform/ui/Controls.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// one template per size; the text fills the window above the button strip
UINT TemplateFor(int style)
{
    const int size = style & 0x0F;
    const UINT id = IDD_MESSAGE_BOX_DLG * 10 + static_cast<UINT>(size);
    if (FindDialogTemplate(id))
        return id;
    short cx = 220, cy = 140;
    if (size == 1) {
        cx = 160;
        cy = 90;
    } else if (size == 2) {
        cx = 280;
        cy = 200;
    } else if (size >= 3) {
        cx = 320;
        cy = 240;
    }
    DWORD edit = WS_VSCROLL | ES_MULTILINE | ES_READONLY | WS_TABSTOP;
    if (size == 3)
        edit |= WS_HSCROLL;
    const char* ok = (style & 0x10) ? "返 回" : "确定";
    RegisterDialogTemplate(id,
                           DialogTemplate{"",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                          cx,
                                          cy,
                                          {{IDC_MESSAGE_TEXT, "edit", "", edit, 0, 0, cx, static_cast<short>(cy - 16)},
                                           {IDOK, "button", ok, WS_TABSTOP, static_cast<short>(cx / 2 - 20),
                                            static_cast<short>(cy - 14), 40, 12}}});
    return id;
}

} // namespace

CMessageBoxDlg::CMessageBoxDlg(std::string title, std::string text, int style)
    : CDialog(TemplateFor(style)), m_strTitle(std::move(title)), m_strText(std::move(text)), m_nStyle(style)
{}

CMessageBoxDlg::~CMessageBoxDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CMessageBoxDlg::Create(CWnd* pParent) { return CDialog::Create(TemplateFor(m_nStyle), pParent); }

BOOL CMessageBoxDlg::OnInitDialog()
{
    SetWindowText(m_strTitle.c_str());
    // the text as it came, with its line ends made uniform
    std::string t;
    for (std::size_t i = 0; i < m_strText.size(); ++i)
        if (m_strText[i] != '\r')
            t.push_back(m_strText[i]);
    // lines wrap at the window's width, except in the size that keeps them whole
    if (CWnd* w = GetDlgItem(IDC_MESSAGE_TEXT))
        if (auto* e = qobject_cast<QPlainTextEdit*>(w->GetWidget())) {
            const bool keep = (m_nStyle & 0x0F) == 3;
            e->setLineWrapMode(keep ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            e->setHorizontalScrollBarPolicy(keep ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            // sized before the text goes in, which is then laid out once, at the box's own size
            FitToText(*w, *e, t);
        }
    SetDlgItemText(IDC_MESSAGE_TEXT, t.c_str());
    CDialog::OnInitDialog();
    // the keys go to the button, not to the read-only text (which would keep Enter): Enter and Esc
    // close the box
    if (CWnd* ok = GetDlgItem(IDOK)) {
        GotoDlgCtrl(ok);
        return FALSE;
    }
    return TRUE;
}

void CMessageBoxDlg::FitToText(CWnd& edit, QPlainTextEdit& e, const std::string& text)
{
    CWnd* ok = GetDlgItem(IDOK);
    QWidget* box = GetWidget();
    if (!ok || !box)
        return;
    // the style's size is the largest; the box shrinks to its text, never below the smallest style
    const QSize most = box->size();
    const QRect okAt = ok->GetWidget()->geometry();
    const int strip = most.height() - edit.GetWidget()->geometry().height(); // the button's strip
    const CRect least = DialogUnitsToPixels(CRect(0, 0, 160, 0));
    const bool wrap = e.lineWrapMode() != QPlainTextEdit::NoWrap;
    const int bar = e.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &e);
    // room the edit takes around its text: its frame and the document's margin on either side
    const int chrome = 2 * (e.frameWidth() + static_cast<int>(std::ceil(e.document()->documentMargin())));
    const QFont font = e.font();
    const QString all = QString::fromUtf8(text.c_str());
    const QStringList lines = all.split(QLatin1Char('\n'));
    const QFontMetrics fm(font);
    // the text laid out as the edit lays it out, at a text width: its height, and the width of its
    // widest line
    auto layOut = [&](int width, bool wrapped, int* widest) {
        QTextOption opt;
        opt.setWrapMode(wrapped ? e.wordWrapMode() : QTextOption::NoWrap);
        qreal h = 0, wide = 0;
        for (const QString& l : lines) {
            QTextLayout layout(l, font);
            layout.setTextOption(opt);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                h += line.height();
                wide = std::max(wide, line.naturalTextWidth());
            }
            layout.endLayout();
        }
        if (widest)
            *widest = static_cast<int>(std::ceil(wide));
        return static_cast<int>(std::ceil(h));
    };
    int widest = 0;
    layOut(QWIDGETSIZE_MAX, false, &widest);
    const int maxW = most.width(), maxH = most.height() - strip;
    int w = std::clamp(widest + chrome + e.cursorWidth() + 1, std::min<int>(least.Width(), maxW), maxW);
    // the edit shows its last line whole only with a margin's and a pixel's room more below it
    const int below = static_cast<int>(std::ceil(e.document()->documentMargin())) + 1;
    int h = layOut(w - chrome - e.cursorWidth(), wrap, nullptr) + chrome + below;
    // a bar shows only where the text does not fit: the edit, laid out before it is shown, would
    // otherwise keep a bar it took while it could not measure
    const bool across = !wrap && widest + chrome + e.cursorWidth() > maxW;
    if (across)
        h += bar; // a line kept whole scrolls sideways under it
    const bool down = h > maxH;
    if (down) {
        // the text scrolls: its bar takes room beside it
        w = std::min(w + bar, maxW);
        h = maxH;
    }
    h = std::max(h, fm.lineSpacing() + chrome + below);
    e.setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (!wrap)
        e.setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    box->resize(w, h + strip);
    edit.MoveWindow(0, 0, w, h);
    ok->MoveWindow((w - okAt.width()) / 2, h + (okAt.top() - (most.height() - strip)), okAt.width(), okAt.height());
}
