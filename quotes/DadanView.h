// The big-order list (kind 64, "主力大单成交明细"): the market's big deals in a grid that fills the
// page, one row per deal (time, name, price, volume with its side); new deals come in at the bottom
// and the grid follows them while the user stays at the end. A double click opens the security.
#pragma once
#include "pages/BasePageView.h"
#include "pages/GridCtrl.h"

#include <string>

// the wire types of the list: the day's big orders as asked for, and the station's push of new ones
constexpr WORD BIG_DEALS_ANSWER = 0x0010;
constexpr WORD BIG_DEALS_PUSH = 0x0011;

class CDadanView : public CBasePageView {
public:
    CDadanView();

    void OnInitialUpdate() override;
    void RequestData() override;
    BOOL RecalcLayout() override;
    void Redraw() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CGridCtrl& Grid() { return m_grid; }
    // the rows of one answer or push; false when the packet is refused
    bool OnBigDeals(const std::string& packet);
    // the row's security opened as the frame opens a chosen one
    bool OpenRow(int row);

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void ApplyLook();

    CGridCtrl m_grid;
    WORD m_wSerial = 0;
    BYTE m_bGridLines = 0xFF;
    bool m_bFailed = false;
};

CView* CreateDadanPage(const PvInfo& rec);
