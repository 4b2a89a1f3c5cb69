// The tick-detail page of one futures contract (or stock): every deal of the day in the tick chart on
// the left, the cursor deal's values on the right; it asks for the deals in blocks (newest first,
// older ones with the Left key at the first deal) and appends the deals the quote pushes bring.
#pragma once
#include "charts/QhTickTu.h"
#include "pages/PageDoc.h"
#include "platform/ui/AppView.h"

#include <array>
#include <functional>
#include <memory>

struct PvInfo;

class CQhTickPageView : public CView, public IPageSink {
public:
    static constexpr WORD PAGE_KIND = 32864;

    // key7 and the relative-contract selector of the page record
    CQhTickPageView(const BYTE* key7, BYTE selector);
    ~CQhTickPageView() override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    bool PaintsWholeClient() const override { return false; }
    bool PaintsStraight() const override { return false; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // IPageSink
    void OnPageAnswer(const std::string& packet) override;
    void OnPageQuotes() override;
    // the period commands do nothing here
    bool SetPagePeriod(int) override { return true; }
    bool SetPageSecurity(const BYTE* key7, int period) override;
    bool PageSetupFailed() const override { return m_bNoSecurity; }

    void SetTickAskTypes();
    void StartLoading();
    BOOL RecalcLayout();
    void RequestBars(int count, bool checkHeld, int newState);
    void RequestData();
    BOOL OnViewKey(UINT ch);
    // a product with relative contracts (its flags byte bit 1) on a futures market
    BOOL CanSelectRelativeContract() const;
    // the link moves to the n-th relative contract of the shown one (the frame opens it)
    BOOL SelectRelativeContract(int n);
    const BYTE* GetCurrentStock() const { return m_key.data(); }

    std::unique_ptr<CQhTickTu> m_pChart;
    int m_nReqState = REQ_STOPPED;
    int m_bReqPending = 0;
    WORD m_wAskFollow = 0, m_wAskFirst = 0, m_wAskPlain = 0;
    std::array<BYTE, 10> m_key{}; // 9-byte key and the relative selector
    BYTE m_bFlags = 0;            // the contract's information flags (0 for stocks)
    BYTE m_bMenuKind = 0;
    WORD m_wReqSeq = 0;
    int m_nLastAsked = 0;
    bool m_bNoSecurity = false;
    // sends a request packet; by default through the frame's link, stamped with this view
    std::function<void(BYTE*, int)> m_fnSend;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;

private:
    void Send(BYTE* packet, int len);
    void DrawDealColumn(CDC* dc, const CRect& rc);
    void ShowDataList();
    CRect m_rcData;
};

// the frame's maker for kind 32864 of a futures contract
CView* CreateQhTickPage(const PvInfo& rec);
