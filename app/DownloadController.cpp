#include "app/DownloadController.h"
#include "app/DownloadProgressDlg.h"
#include "app/DownloadSetDlg.h"
#include "app/MainFrame.h"
#include "charts/core/AfterHoursImport.h"
#include "market/AfterHoursTransfer.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/IdTable.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"

namespace {

std::string DownloadDir(const std::string& home) { return home + "phtemp\\"; }

} // namespace

CDownloadController::CDownloadController(CMainFrame& frame, CPageArea& pages)
    : CFrameController(frame, pages),
      m_stream(frame.Services().Market(), [this](const CBvEvent& ev) { OnDataTransfer(ev); })
{
    m_stream.Claim(TRANSFER_ASK);
}

CDownloadController::~CDownloadController() = default;

bool CDownloadController::IsWindowOpen() const
{
    return m_pDownloadDlg && m_pDownloadDlg->GetSafeHwnd() && !m_pDownloadDlg->IsClosedByUser();
}

void CDownloadController::OnAfterHoursDownload(UINT)
{
    CMarketLink* link = m_frame.Link();
    if (IsWindowOpen() || !link)
        return;
    CDownloadSetDlg dlg(&m_frame);
    if (dlg.DoModal() != IDOK || dlg.m_strRequest.empty())
        return;
    // what an import cut short by a kill or a stop left goes in before the directory is emptied
    if (!ImportLeftPieces(DownloadDir(Home())))
        return;
    if (!m_pTransfer)
        m_pTransfer = std::make_unique<CAfterHoursTransfer>();
    if (!m_pTransfer->Begin(DownloadDir(Home()))) {
        m_frame.MessageBox("不能建立下载目录!", "盘后数据下载", MB_ICONEXCLAMATION);
        return;
    }
    if (link->IsConnected()) {
        link->SendRaw(reinterpret_cast<const BYTE*>(dlg.m_strRequest.data()),
                      static_cast<int>(dlg.m_strRequest.size()));
    } else {
        link->SetPendingRequest(dlg.m_strRequest);
        link->OnConnectServer();
    }
    m_frame.UpdateLinkPane();
}

void CDownloadController::OnDataTransfer(const CBvEvent& ev)
{
    if (!m_pTransfer)
        return;
    // a window the user closed ends the transfer: what still comes is not taken
    if (m_pDownloadDlg && (m_pDownloadDlg->IsCancelled() || m_pDownloadDlg->IsClosedByUser()))
        m_pTransfer->Cancel();
    const TransferStep step = m_pTransfer->OnEvent(ev);
    switch (step.eKind) {
    case TransferStep::STARTED:
        m_pDownloadDlg = std::make_unique<CDownloadProgressDlg>();
        m_pDownloadDlg->m_fnCancel = [this] {
            if (m_pTransfer)
                m_pTransfer->Cancel();
            ::PostMessage(m_frame.GetSafeHwnd(), WM_COMMAND, ID_DISCONNECT_SERVER, 0);
        };
        m_pDownloadDlg->Create();
        m_pDownloadDlg->ShowWindow(SW_SHOW);
        break;
    case TransferStep::SIZED:
        if (m_pDownloadDlg)
            m_pDownloadDlg->SetMode(1);
        break;
    case TransferStep::PIECE:
        if (m_pDownloadDlg)
            m_pDownloadDlg->ShowPiece(step.wContent, m_pTransfer->PiecesStored() + (step.strFile.empty() ? 1 : 0),
                                      step.dwTotal, step.dwReceived, m_pTransfer->Fraction());
        break;
    case TransferStep::ENDED:
        // from here the pieces are a whole transfer's: a kill before their import leaves them for the next
        MarkTransferEnded(m_pTransfer->Directory());
        if (GetPrivateProfileInt("System", "AutoCut", 0,
                                 std::string(m_frame.Services().Paths().strHomeDir.c_str()) + "duZezera.ini"))
            m_frame.SendMessage(WM_COMMAND, ID_DISCONNECT_SERVER, 0);
        m_frame.PostMessage(WM_TRANSFER_END, 0, 0);
        break;
    case TransferStep::NONE:
        break;
    }
}

void CDownloadController::OnTransferEnd()
{
    if (!m_pTransfer)
        return;
    // the whole transfer came: it goes into the local files, shown in the window while that is open
    HWND hProgress = 0;
    if (IsWindowOpen()) {
        m_pDownloadDlg->SetMode(2);
        hProgress = m_pDownloadDlg->GetSafeHwnd();
    }
    const IMPORTRESULT r = ImportTransferPieces(m_pTransfer->Directory(), hProgress);
    m_pDownloadDlg.reset();
    m_frame.UpdateLinkPane();
    // the progress window is gone: the user is told that it ended and what went in
    std::string text = r.bStopped ? "盘后数据下载已中止, 已转入的数据保留。" : "盘后数据下载完毕。";
    text += "\n已转入 " + std::to_string(r.nItems) + " 项数据";
    if (r.nRefused > 0)
        text += ", " + std::to_string(r.nRefused) + " 项未能转入";
    if (r.nKept > 0)
        text += ", " + std::to_string(r.nKept) + " 个文件留待下次转入";
    m_frame.ShowSystemMessage(text + "。", "盘后数据下载", 0);
}

void CDownloadController::EndTransferOnDrop()
{
    CMarketLink* link = m_frame.Link();
    if (!m_pTransfer || !m_pTransfer->HasStarted() || !link || link->IsConnected())
        return;
    // nothing more can come; the window would only hold back the reconnection's requests
    m_pTransfer->Cancel();
    if (m_pDownloadDlg && !m_pDownloadDlg->IsCancelled())
        m_pDownloadDlg.reset();
}

BOOL CDownloadController::OnCommand(UINT id, LPARAM)
{
    using Handler = void (CDownloadController::*)(UINT);
    static constexpr IdHandler<Handler> kCommands[] = {
        {ID_AFTER_HOURS_DOWNLOAD, &CDownloadController::OnAfterHoursDownload},
    };
    return CallIdHandler(kCommands, this, id, id) ? TRUE : FALSE;
}
