// The deal-table pages of one security: the deals of the day (kind 97, "成交明细"), the volume by price
// (kind 98, "分价表") and an index's 1- and 5-minute tables (kinds 48 and 49). Each finds its security,
// asks the station once, keeps the answer it took and shows it in one table panel over the page.
#pragma once
#include "pages/BasePageView.h"
#include "pages/PageDoc.h"
#include "quotes/StockDealTable.h"

#include <string>

class CDealPageBase : public CBasePageView, public IPageSink {
public:
    ~CDealPageBase() override;

    void OnInitialUpdate() override;
    void RequestData() override;
    BOOL RecalcLayout() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const STOCKCODE* GetCurrentStock() override { return m_pRec; }
    // IPageSink: answers come as "BV Message"; an unknown security leaves the blank page
    void OnPageAnswer(const std::string&) override {}
    bool PageSetupFailed() const override { return m_bFailed; }

    CDealTableBase* Table() const { return m_pTable; }
    WORD Serial() const { return m_wSerial; }

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    // the table of the page, its title, and the answer type it asks with
    virtual CDealTableBase* MakeTable() = 0;
    virtual std::string PageTitleText(const STOCKCODE* rec) const = 0;
    virtual WORD RequestType() const = 0;

    CDealTableBase* m_pTable = nullptr;
    std::string m_strSaved; // the last answer the table took, for a rebuild without asking
    const STOCKCODE* m_pRec = nullptr;
    BYTE m_abKey[7] = {};
    WORD m_wNumber = 0xFFFF;
    WORD m_wSerial = 0;
    bool m_bFailed = false;
};

class CStockDealTablePageView : public CDealPageBase {
protected:
    CDealTableBase* MakeTable() override;
    std::string PageTitleText(const STOCKCODE* rec) const override;
    WORD RequestType() const override { return 0x0201; }
};

class CFenPriceTablePageView : public CDealPageBase {
protected:
    CDealTableBase* MakeTable() override;
    std::string PageTitleText(const STOCKCODE* rec) const override;
    WORD RequestType() const override { return 0x0201; }
};

class CBigDealTablePageView : public CDealPageBase {
protected:
    CDealTableBase* MakeTable() override;
    std::string PageTitleText(const STOCKCODE* rec) const override;
    WORD RequestType() const override { return 0x0202; }
};

CView* CreateStockDealPage(const PvInfo& rec);
CView* CreateFenPricePage(const PvInfo& rec);
CView* CreateBigDealTablePage(const PvInfo& rec);
