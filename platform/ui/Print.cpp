#include "platform/ui/Print.h"

#include "platform/ui/AppView.h"

#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPdfWriter>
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
    for (UINT page = info.GetMinPage(); page <= info.GetMaxPage(); ++page) {
        info.m_nCurPage = page;
        info.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        if (page > info.GetMinPage())
            pDevice->newPage();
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
} // namespace

BOOL PrintViewToPdf(CView* pView, LPCTSTR lpszPath, LPCTSTR lpszDocName)
{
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
