// The after-hours progress window ("数据下载"): two blue bars, one for the piece arriving and one for
// the whole transfer, the content text and the counters; mode 1 while the data come ("盘后数据下载"),
// mode 2 while they are converted into the local files ("盘后数据转档"). Its cancel button stops the
// transfer and becomes "关闭", which closes the window.
#pragma once
#include "app/WaitDlg.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <functional>
#include <string>

class CDownloadProgressDlg : public CDialog {
public:
    CDownloadProgressDlg() : CDialog(IDD_DOWNLOAD_PROGRESS) {}
    ~CDownloadProgressDlg() override;
    // modeless, without parent; shows "等候接收盘后数据" until the data come
    BOOL Create();

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // 1 download, 2 conversion
    void SetMode(int mode);
    int Mode() const { return m_nMode; }
    // the piece-th piece, of a kind, arriving: its counters and the whole transfer's share done
    void ShowPiece(WORD kind, long piece, DWORD total, DWORD received, double whole);
    // a step of the conversion: the block's kind (0: the same block), the security and the counters
    void ShowConversion(WORD kind, const std::string& code, long total, long done);

    double PieceFraction() const { return m_piece.Fraction(); }
    double WholeFraction() const { return m_whole.Fraction(); }
    bool IsCancelled() const { return m_bCancelled; }
    bool IsClosedByUser() const { return m_bClosed; }
    // what the first press asks of the owner (stop the transfer, drop the link)
    std::function<void()> m_fnCancel;

private:
    void SetText(int id, const std::string& text);
    int m_nMode = 0;
    bool m_bCancelled = false;
    bool m_bClosed = false;
    WORD m_wKind = 0xFFFF;
    long m_nTotal = -1, m_nDone = -1, m_nPiece = -1;
    CProgressStrip m_piece, m_whole;
};
