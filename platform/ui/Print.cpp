/*
 * Prints a view or plain UTF-8 text to a PDF file or to a printer. To print a view, the view's own
 * hooks run on a device context attached to the paged device: prepare, begin, one OnPrint per page
 * from the minimum to the maximum page, then end. To print text, the text is broken into lines by
 * measured width and drawn page by page inside a fixed margin, and the count of pages is returned.
 * PDF output is A4 at 300 dpi, and the dialog variant lets the user pick a printer first.
 */
#include "platform/ui/Print.h"

#include "platform/ui/AppView.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cstring>

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

namespace {
BOOL PrintPages(CView* pView, QPagedPaintDevice* pDevice, LPCTSTR lpszDocName)
{
    CPrintInfo info;
    info.m_strDocName = lpszDocName ? lpszDocName : "";
    if (!pView->OnPreparePrinting(&info))
        return FALSE;
    CDC dc;
    dc.SetPrinting(TRUE);
    if (!dc.AttachDevice(pDevice))
        return FALSE;
    pView->OnBeginPrinting(&dc, &info);
    // Pages run from min to max inclusive, and OnPrint can clear m_bContinuePrinting to stop
    // early. m_rectDraw is reset to the whole device area on every page.
    for (UINT page = info.GetMinPage(); page <= info.GetMaxPage(); ++page) {
        info.m_nCurPage = page;
        info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        // The device already starts on a page, so a new page is asked for only before each later
        // one.
        if (page > info.GetMinPage())
            pDevice->newPage();
        // Saving and restoring around OnPrint keeps the state one page sets from carrying into the
        // next.
        const int saved = dc.SaveDC();
        pView->OnPrint(&dc, &info);
        dc.RestoreDC(saved);
        if (!info.m_bContinuePrinting)
            break;
    }
    pView->OnEndPrinting(&dc, &info);
    dc.ReleaseDevice();
    return TRUE;
}

int PrintText(const std::string& utf8, QPagedPaintDevice* pDevice, LPCTSTR lpszFace, int nPoints)
{
    QPainter p;
    if (!p.begin(pDevice))
        return 0;
    LOGFONT lf{};
    // Copying at most LF_FACESIZE - 1 characters leaves the last byte of the zeroed LOGFONT as the
    // terminator when the face name is long.
    std::strncpy(lf.lfFaceName, lpszFace ? lpszFace : "", LF_FACESIZE - 1);
    QFont font = MakeQFont(lf);
    font.setStyleStrategy(QFont::PreferDefault);
    font.setPointSize(std::max(1, nPoints));
    p.setFont(font);
    const QFontMetricsF fm(font, pDevice);
    const QRectF page(0, 0, pDevice->width(), pDevice->height());
    // The margin is 0.6 inch of logical dpi, so at 300 dpi it is 180 device units on each side.
    const qreal margin = pDevice->logicalDpiX() * 0.6, lineH = fm.lineSpacing();
    const qreal width = page.width() - 2 * margin;
    // the lines: at each line end, and where the next character would pass the width
    QStringList lines;
    for (QString para : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).split(QLatin1Char('\n'))) {
        para.remove(QLatin1Char('\r'));
        QString line;
        for (qsizetype i = 0; i < para.size();) {
            // A surrogate pair is taken as one character, so a line never breaks between its
            // halves.
            const qsizetype n = para.at(i).isHighSurrogate() && i + 1 < para.size() ? 2 : 1;
            const QString ch = para.mid(i, n);
            // A character wider than the whole width still lands on an empty line, so every
            // wrapped line holds at least one character.
            if (!line.isEmpty() && fm.horizontalAdvance(line + ch) > width) {
                lines << line;
                line.clear();
            }
            line += ch;
            i += n;
        }
        // The last line of each paragraph is always added, so an empty paragraph becomes a blank
        // line.
        lines << line;
    }
    int pages = 1;
    qreal y = margin;
    for (const QString& line : lines) {
        // A line whose bottom would pass the bottom margin starts a new page, and y goes back to
        // the top margin.
        if (y + lineH > page.height() - margin) {
            pDevice->newPage();
            ++pages;
            y = margin;
        }
        // drawText places the baseline, so the top of the line is moved down by the font's ascent.
        p.drawText(QPointF(margin, y + fm.ascent()), line);
        y += lineH;
    }
    p.end();
    return pages;
}

} // namespace

BOOL PrintViewToPdf(CView* pView, LPCTSTR lpszPath, LPCTSTR lpszDocName)
{
    // When the view or the path is missing, no writer is made and nothing is printed.
    if (!pView || !lpszPath)
        return FALSE;
    QPdfWriter writer(QString::fromUtf8(lpszPath));
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QString::fromUtf8(lpszDocName ? lpszDocName : ""));
    return PrintPages(pView, &writer, lpszDocName);
}

BOOL PrintViewToPrinter(CView* pView, QPrinter* pPrinter, LPCTSTR lpszDocName)
{
    if (!pView || !pPrinter || !pPrinter->isValid())
        return FALSE;
    pPrinter->setDocName(QString::fromUtf8(lpszDocName ? lpszDocName : ""));
    return PrintPages(pView, pPrinter, lpszDocName);
}

int PrintTextToPdf(const std::string& utf8, LPCTSTR lpszPath, LPCTSTR lpszDocName, LPCTSTR lpszFace, int nPoints)
{
    if (!lpszPath)
        return 0;
    QPdfWriter writer(QString::fromUtf8(lpszPath));
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QString::fromUtf8(lpszDocName ? lpszDocName : ""));
    return PrintText(utf8, &writer, lpszFace, nPoints);
}

int PrintTextToPrinter(const std::string& utf8, QPrinter* pPrinter, LPCTSTR lpszDocName, LPCTSTR lpszFace, int nPoints)
{
    if (!pPrinter)
        return 0;
    pPrinter->setDocName(QString::fromUtf8(lpszDocName ? lpszDocName : ""));
    return PrintText(utf8, pPrinter, lpszFace, nPoints);
}

int PrintTextWithDialog(const std::string& utf8, CWnd* pParent, LPCTSTR lpszDocName, LPCTSTR lpszFace, int nPoints)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, pParent ? pParent->GetWidget() : nullptr);
    // A cancelled dialog prints nothing and counts 0 pages.
    if (dlg.exec() != QDialog::Accepted)
        return 0;
    return PrintTextToPrinter(utf8, &printer, lpszDocName, lpszFace, nPoints);
}
