// The after-hours download: the settings dialog, the request (sent at once, or after the login), the
// stream into numbered files under "phtemp", the progress window that holds every other request back
// while it is open, and the import when the transfer ends.
#pragma once
#include "app/FrameController.h"
#include "market/MarketData.h"

#include <memory>

class CBvEvent;
class CDownloadProgressDlg;
class CAfterHoursTransfer;

class CDownloadController : public CFrameController {
public:
    CDownloadController(CMainFrame& frame, CPageArea& pages);
    ~CDownloadController() override;

    BOOL OnCommand(UINT id, LPARAM lParam) override;

    // every other request waits while the window is open
    bool IsWindowOpen() const;
    // the transfer ended: its files go into the local data files, then the window goes
    void OnTransferEnd();
    // a drop the user did not ask for ends a transfer under way
    void EndTransferOnDrop();
    CDownloadProgressDlg* Window() const { return m_pDownloadDlg.get(); }
    CAfterHoursTransfer* Transfer() const { return m_pTransfer.get(); }

private:
    void OnAfterHoursDownload(UINT id);
    // a piece of the transfer's stream, whole or still arriving
    void OnDataTransfer(const CBvEvent& ev);

    std::unique_ptr<CDownloadProgressDlg> m_pDownloadDlg;
    std::unique_ptr<CAfterHoursTransfer> m_pTransfer;
    // the stream names no requester: this taker claims its type
    CAnswerTaker m_stream;
};
