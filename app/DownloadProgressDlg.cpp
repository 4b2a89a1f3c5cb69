/*
 * Builds and drives the after-hours progress window. The dialog template is registered in code on
 * the first Create, the two bars are made in OnInitDialog, and SetMode switches the labels between
 * transfer and processing wording. ShowPiece and ShowConversion rewrite only the texts whose
 * values changed, comparing against cached values that SetMode resets, so the first update after a
 * switch rewrites them. Import progress arrives as WM_IMPORT_PROGRESS messages. Closing goes
 * through a posted WM_DL_WINDOW_CLOSE, so the window is destroyed from its own message handling.
 */
#include "app/DownloadProgressDlg.h"

#include "charts/core/AfterHoursImport.h"
#include "market/AfterHoursTransfer.h"

#include <cstdio>
#include <cstring>

namespace {

// Row 0 holds the transfer wording of mode 1 and row 1 the processing wording of mode 2; SetMode
// picks the row.
const char* const kLabels[2][5] = {{"正在传输", "传输内容", "传输指示", "传输总长度", "现在已传输"},
                                   {"正在处理", "处理内容", "处理指示", "处理总长度", "现在已处理"}};

void RegisterProgressTemplate()
{
    // The template is registered once, and every later window reuses it.
    if (FindDialogTemplate(IDD_DOWNLOAD_PROGRESS))
        return;
    DialogTemplate t{"数据下载", WS_POPUP | WS_CAPTION, 240, 112, {}};
    const int rows[5] = {8, 22, 36, 64, 78};
    for (int i = 0; i < 5; ++i)
        t.Add(IDC_DL_LABEL_FIRST + i, "static", kLabels[0][i], 0, 8, rows[i], 52, 10);
    t.Add(IDC_DL_STATE, "static", "等候接收盘后数据", 0, 62, 8, 170, 10);
    t.Add(IDC_DL_CONTENT, "static", "", 0, 62, 22, 170, 10);
    t.Add(IDC_DL_TOTAL, "static", "", 0, 62, 64, 170, 10);
    t.Add(IDC_DL_DONE, "static", "", 0, 62, 78, 170, 10);
    t.Add(IDCANCEL, "button", "取消", WS_TABSTOP, 90, 94, 60, 14);
    RegisterDialogTemplate(IDD_DOWNLOAD_PROGRESS, std::move(t));
}

std::string Number(long v)
{
    char b[24];
    std::snprintf(b, sizeof b, "%ld", v);
    return b;
}

} // namespace

CDownloadProgressDlg::~CDownloadProgressDlg()
{
    // The bars are destroyed before the dialog. Windows without a handle are skipped, so the
    // destructor also works for a dialog that was never created.
    for (CProgressStrip* b : {&m_piece, &m_whole})
        if (b->GetSafeHwnd())
            b->DestroyWindow();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDownloadProgressDlg::Create()
{
    RegisterProgressTemplate();
    return CDialog::Create(IDD_DOWNLOAD_PROGRESS, nullptr);
}

BOOL CDownloadProgressDlg::OnInitDialog()
{
    // The bars span dialog units 62 to 232 across, in rows 36..45 and 48..57 between the "指示"
    // label and the total row, converted to this dialog's pixels.
    m_piece.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, DialogUnitsToPixels(CRect(62, 36, 232, 45)), this,
                   IDC_DL_PIECE_BAR);
    m_whole.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, DialogUnitsToPixels(CRect(62, 48, 232, 57)), this,
                   IDC_DL_WHOLE_BAR);
    return CDialog::OnInitDialog();
}

void CDownloadProgressDlg::SetText(int id, const std::string& text)
{
    // The shown text is compared first, so an unchanged value sets nothing.
    if (GetDlgItemText(id).c_str() != text)
        SetDlgItemText(id, text.c_str());
}

void CDownloadProgressDlg::SetMode(int mode)
{
    if (mode == m_nMode)
        return;
    m_nMode = mode;
    // Only mode 2 uses the processing row; modes 0 and 1 use the transfer row.
    const int m = mode == 2 ? 1 : 0;
    SetWindowText(mode == 2 ? "盘后数据转档" : "盘后数据下载");
    for (int i = 0; i < 5; ++i)
        SetText(IDC_DL_LABEL_FIRST + i, kLabels[m][i]);
    SetText(IDC_DL_STATE, "");
    // The caches go to 0xFFFF and -1, so the next update after a switch rewrites each text unless
    // it carries those very values.
    m_wKind = 0xFFFF;
    m_nPiece = -1;
    m_nTotal = m_nDone = -1;
    m_piece.SetFraction(0);
    // The whole-transfer bar is cleared only when conversion starts; switching to mode 1 keeps it.
    if (mode == 2)
        m_whole.SetFraction(0);
}

void CDownloadProgressDlg::ShowPiece(WORD kind, long piece, DWORD total, DWORD received, double whole)
{
    if (m_nMode != 1)
        SetMode(1);
    if (piece != m_nPiece) {
        m_nPiece = piece;
        SetText(IDC_DL_STATE, Number(piece));
    }
    // the texts change only with what they show
    if (kind != m_wKind) {
        m_wKind = kind;
        SetText(IDC_DL_CONTENT, TransferContentText(kind));
    }
    if (static_cast<long>(total) != m_nTotal) {
        m_nTotal = static_cast<long>(total);
        SetText(IDC_DL_TOTAL, Number(m_nTotal));
    }
    if (static_cast<long>(received) != m_nDone) {
        m_nDone = static_cast<long>(received);
        SetText(IDC_DL_DONE, Number(m_nDone));
    }
    // A zero total gives an empty piece bar instead of a division. For example, 3000 of 12000
    // bytes gives 0.25.
    m_piece.SetFraction(total ? static_cast<double>(received) / total : 0);
    m_whole.SetFraction(whole);
}

void CDownloadProgressDlg::ShowConversion(WORD kind, const std::string& code, long total, long done)
{
    if (m_nMode != 2)
        SetMode(2);
    // Kind 0 means the same block, so the content text stays. The high bit is masked off before
    // the text lookup.
    if (kind && kind != m_wKind) {
        m_wKind = kind;
        SetText(IDC_DL_CONTENT, TransferContentText(kind & 0x7FFF));
    }
    // During conversion, the state line shows the security code being processed instead of a piece
    // number.
    SetText(IDC_DL_STATE, code);
    if (total != m_nTotal) {
        m_nTotal = total;
        SetText(IDC_DL_TOTAL, Number(total));
    }
    if (done != m_nDone) {
        m_nDone = done;
        SetText(IDC_DL_DONE, Number(done));
    }
    // Only the piece bar follows conversion. The whole bar stays at the 0 that SetMode(2) gave it.
    m_piece.SetFraction(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0);
}

void CDownloadProgressDlg::OnCancel()
{
    // The first press during a transfer only cancels: the button becomes "关闭" and the owner's
    // callback runs. A second press, or any press during conversion, closes the window.
    if (!m_bCancelled && m_nMode != 2) {
        m_bCancelled = true;
        SetDlgItemText(IDCANCEL, "关闭");
        if (m_fnCancel)
            m_fnCancel();
        return;
    }
    m_bClosed = true;
    ShowWindow(SW_HIDE);
    // an import running finds the window gone and stops after its item
    PostMessage(WM_DL_WINDOW_CLOSE, 0, 0);
}

LRESULT CDownloadProgressDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_IMPORT_PROGRESS) {
        if (const auto* p = reinterpret_cast<const DLPROGRESS*>(lParam)) {
            // szCode may fill its array without a terminator, so it is copied into a zeroed buffer
            // one byte longer.
            char code[sizeof p->szCode + 1] = {};
            std::memcpy(code, p->szCode, sizeof p->szCode);
            ShowConversion(static_cast<WORD>(wParam & 0x7FFF), code, p->nTotal, p->nDone);
        }
        return 0;
    }
    if (message == WM_DL_WINDOW_CLOSE) {
        // Only the window is destroyed. The object stays with its owner, whose destructor then
        // finds no handle.
        DestroyWindow();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
