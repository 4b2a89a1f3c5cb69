// The information viewer: one modeless window, made with the frame, that shows a stock's company
// information items (a list of dated titles) and the selected item's text; and the information
// key of the stock pages, which shows the local copy at once and asks the station for newer items.
#pragma once
#include "market/StockInfoFiles.h"
#include "platform/core/Resource.h"
#include "platform/ui/Dialog.h"

#include <string>

class CInfoViewDlg : public CDialog {
public:
    CInfoViewDlg();
    BOOL Create(CWnd* pParent);

    // company information (mode 8): the items listed, item 0 (or the one selected before for the
    // same security) shown
    void ShowCompanyInfoList(const BYTE* key7, const StockInfo& info, CWnd* pOwner);
    void ShowItem(int i);

    BYTE m_bMode = 0;
    int m_nSelected = -1;
    BYTE m_abKey[7] = {};
    HWND m_hOwner = 0; // the window that asked; a handle, since it may be gone before the viewer closes
    StockInfo m_info;
    std::string m_strCaption;
    std::string m_strText; // the shown text (UTF-8)

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;
    void OnSize(UINT nType, int cx, int cy) override;
};

extern CInfoViewDlg* g_pInfoView;

// The information key on a stock: 0 for other keys; otherwise shows the local copy (when there is
// one) and sends the request for newer items with the owner as its tag; 1.
int ShowF10Info(CWnd* pFrame, const BYTE* key7, CWnd* pOwner);
// The frame's answer dispatch for 0x0B1x: stores the answer and shows the result.
void SaveF10Packet(const BYTE* p, std::size_t len);
