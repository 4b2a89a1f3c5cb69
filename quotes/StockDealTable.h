// The deal-table panels: a security's deals of the day (CStockDealTable), its volume by price
// (CDrawPriceVolTable) and an index's 1- or 5-minute table (CBigDealTable). Each keeps what the answer
// gave and writes the cells of the page it shows, several column groups side by side, paged with
// PgUp, PgDn, Home and End.
#pragma once
#include "pages/DrawTable.h"
#include "quotes/core/DealTables.h"

#include <cstdint>
#include <string>
#include <vector>

struct STOCKCODE;
struct STOCKHQ;

class CDealTableBase : public CDrawTable {
public:
    CDealTableBase();

    // the columns (titles, right aligned but the first) and the security the table belongs to
    void Setup(const std::vector<const char*>& titles, const STOCKCODE* rec, WORD wType, CBasePageView* pView);
    // the rows the data gives and the texts of one, first its mark ('+', '-' or ' ') where it has one
    virtual int TextRows() const = 0;
    virtual void RowTexts(int row, std::vector<std::string>& out) const = 0;

    // the cells of the page from the first shown row
    void FillPage(CBasePageView* pView);
    void ShowLastPage(CBasePageView* pView);
    int TopRow() const { return m_nTop; }
    int PageRows() const { return std::max(m_nVisibleRows, 1) * std::max(m_nColumnGroups, 1); }
    // the text of a data row's column as drawn on the page ("" when the row is not shown)
    std::string ShownText(int dataRow, int column) const;

    BOOL MoveTo(const CRect& rect, CBasePageView* pView) override;
    // a complete answer of the table's type and serial is read; another leaves the table as it was
    void OnCommData(LPARAM lParam, CBasePageView* pView) override;
    // the answer's rows; false leaves the table as it was
    virtual bool Fill(const BYTE* p, std::size_t len, CBasePageView* pView) = 0;
    // the rows are not securities: a push changes nothing here
    void OnQuoteUpdate(CBasePageView*, SecurityTableViews&) override {}
    // the page before or after, the first or the last page (PgUp, PgDn, Home, End)
    BOOL OnPageCommand(PageCommand c, UINT nCount, CBasePageView* pView) override;

    WORD m_wType = 0;   // the answer type the table takes
    WORD m_wSerial = 0; // the serial of the page's request
    // set when the last answer offered was taken
    bool m_bTookAnswer = false;

protected:
    // the real-time record of the table's stock and its code record, or null
    const STOCKHQ* LiveRecord(const STOCKCODE** ppRec) const;
    std::string Price(int32_t value) const;
    std::string Signed(std::int64_t value) const;

    RowKey m_key{};
    int m_nTop = 0;
    int32_t m_nPrevClose = 0;
    int m_nDivisor = 1;
    int16_t m_nDecimals = 2;
    int m_nHand = 1; // shares a hand
    int m_nGroupWidth = 0;
};

class CStockDealTable : public CDealTableBase {
public:
    bool Fill(const BYTE* p, std::size_t len, CBasePageView* pView) override;
    int TextRows() const override { return static_cast<int>(m_aDeals.size()); }
    void RowTexts(int row, std::vector<std::string>& out) const override;
    const std::vector<DealRow>& Deals() const { return m_aDeals; }

private:
    std::vector<DealRow> m_aDeals;
};

class CDrawPriceVolTable : public CDealTableBase {
public:
    bool Fill(const BYTE* p, std::size_t len, CBasePageView* pView) override;
    void OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views) override;
    int TextRows() const override { return static_cast<int>(m_dist.Entries().size()); }
    void RowTexts(int row, std::vector<std::string>& out) const override;
    const CPriceVolume& Distribution() const { return m_dist; }

private:
    CPriceVolume m_dist;
    WORD m_wStamp = 0;
};

class CBigDealTable : public CDealTableBase {
public:
    explicit CBigDealTable(bool bFive) : m_bFive(bFive) {}
    bool Fill(const BYTE* p, std::size_t len, CBasePageView* pView) override;
    void OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views) override;
    int TextRows() const override { return static_cast<int>(m_aRowsData.size()); }
    void RowTexts(int row, std::vector<std::string>& out) const override;
    const std::vector<IndexMinuteRow>& Minutes() const { return m_aRowsData; }

private:
    bool m_bFive = false;
    std::vector<IndexMinuteRow> m_aRowsData;
    WORD m_wStamp = 0;
    uint32_t m_dwLastVolume = 0, m_dwLastAmount = 0;
    int m_nLiveRow = -1;
};
