// The ranking pages (kind 272): one long ranked list of a market, a page at a time
// (CSpecialReportPageView), or nine short lists at once (CSpecialReportPageView11, sub-kind 330). The
// station ranks and sends the keys; every value shown comes live from the quote tables. Both ask again
// every 30 seconds while they are shown.
#pragma once
#include "pages/BasePageView.h"
#include "pages/PageDoc.h"
#include "quotes/RankingTable.h"
#include "quotes/SpecialTable.h"

#include <array>
#include <ctime>
#include <string>
#include <vector>

class CSpecialReportPageView : public CBasePageView, public IListPage {
public:
    void OnInitialUpdate() override;
    void RequestData() override;
    BOOL RecalcLayout() override;
    BOOL OnViewKey(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnPageCommand(PageCommand c, UINT nCount) override;
    void OnTimerTick(std::time_t now) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const STOCKCODE* GetCurrentStock() override;
    // ID_ADD_TO_MAIN_BLOCK "加入主自选板": the current row's security into the main user block
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // IListPage: the first row stands for the list's state
    DWORD GetListState() const override { return static_cast<DWORD>(m_nFirst); }
    void SetListState(DWORD state) override { m_nFirst = static_cast<int>(state & 0xFFFF); }
    int GetListRow() const override { return m_pTable ? m_pTable->CurrentRow() : -1; }
    int GetListRowCount() const override { return m_pTable ? m_pTable->RowCount() : 0; }
    void SetListRow(int row) override;

    // a ranked-list answer; false when it is not this page's or is refused
    bool OnRankedList(const std::string& packet);
    CSpecialTable* Table() const { return m_pTable; }
    int TotalRows() const { return m_nTotal; }
    int FirstRow() const { return m_nFirst; }
    int RowsPerPage() const { return m_nPerPage; }
    WORD Serial() const { return m_wSerial; }
    std::time_t LastRequest() const { return m_tLastRequest; }

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    int CountMarket() const;

    CSpecialTable* m_pTable = nullptr;
    std::vector<std::array<BYTE, 10>> m_aKeys;
    int m_nTotal = 0, m_nPerPage = 1, m_nFirst = 0;
    std::time_t m_tLastRequest = 0;
    WORD m_wSerial = 0;
};

class CSpecialReportPageView11 : public CBasePageView {
public:
    void OnInitialUpdate() override;
    void RequestData() override;
    BOOL RecalcLayout() override;
    BOOL OnViewKey(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnPageCommand(PageCommand c, UINT nCount) override;
    void OnTimerTick(std::time_t now) override;
    void DrawBackground(CDC* pDC) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const STOCKCODE* GetCurrentStock() override;
    // ID_ADD_TO_MAIN_BLOCK: the current list's current row into the main user block
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CRankingTable* List(int position) const { return m_apTables[static_cast<std::size_t>(position)]; }
    int Current() const { return m_nCurrent; }
    void SetCurrent(int position);
    WORD Serial() const { return m_wSerial; }
    std::time_t LastRequest() const { return m_tLastRequest; }
    // the list bits and titles by grid position, row by row
    static DWORD PositionBit(int position);
    static const char* PositionTitle(int position);

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;

    std::array<CRankingTable*, 9> m_apTables{};
    std::array<CRect, 9> m_arcTitles{};
    int m_nCurrent = 0, m_nPrevious = 0;
    int m_nTitleHeight = 20;
    std::time_t m_tLastRequest = 0;
    WORD m_wSerial = 0;
};

CView* CreateRankingPage(const PvInfo& rec);
