// The market-overview page of one index ("大盘走势"): the index's trend with its price and volume
// (the composite asks nothing itself: the page sends the index minutes request), its name and code over
// a small table of the index, the exchange's reference index and its A and B share indices.
#pragma once
#include "pages/BasePageView.h"

#include <array>
#include <vector>

class CDrawQuoteTable;
class CDrawReportTable;
class CDrawSmallTable;
class CTrendComposite;

// the small table's securities (9-byte keys): the page's own index, then its exchange's reference
// index and the A and B share indices, each of these left out when it is the page's own
std::vector<std::array<BYTE, 9>> CollectIndexKeys(const SecurityTableViews& views, const BYTE* key9);

class CDaPanPageView : public CBasePageView {
public:
    explicit CDaPanPageView(const PvInfo& rec);

    void OnInitialUpdate() override;
    void RequestData() override;
    BOOL RecalcLayout() override;
    const STOCKCODE* GetCurrentStock() override;
    // a period command asks the frame for the page of that period
    int PeriodReaction() const override { return 1; }

    CTrendComposite* Trend() const { return m_pTrend; }
    CDrawSmallTable* SmallTable() const { return m_pSmall; }
    CDrawTitle* IndexTitle() const { return m_pIndexTitle; }
    CDrawQuoteTable* QuoteTable() const { return m_pQuote; }
    CDrawReportTable* TitleTable() const { return m_pTitleTable; }
    const BYTE* Key() const { return m_key.data(); }
    bool Failed() const { return m_bFailed; }
    WORD AskType() const { return m_wAskType; }
    WORD LastSerial() const { return m_wSerial; }

protected:
    // the index's information marks: a tip where the mouse rests, the list on a double click
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    // the composite of the page for its index (its tables handed back)
    virtual CTrendComposite* MakeTrend(const CRect& rect);
    // the cell layout of the page's panels
    virtual void SetupCells();
    // the lead page shows the trend alone
    virtual bool HasTables() const { return true; }

    CTrendComposite* m_pTrend = nullptr;
    CDrawQuoteTable* m_pQuote = nullptr;
    CDrawReportTable* m_pTitleTable = nullptr;
    CDrawSmallTable* m_pSmall = nullptr;
    CDrawTitle* m_pIndexTitle = nullptr;
    int m_nTitleHeight = 0;
    WORD m_wAskType = 0x0600;
    std::array<BYTE, 9> m_key{};
    int m_nExchange = 0;
    bool m_bFailed = false;
    WORD m_wSerial = 0;
};

// the frame's maker of the kinds this page shows
CView* CreateDaPanPage(const PvInfo& rec);
// every overview and index page kind with its maker, handed to the frame's registration
void RegisterIndexPages(void (*fnRegister)(WORD kind, CView* (*maker)(const PvInfo& rec)));
