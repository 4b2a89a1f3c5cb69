// The quote report list (page kind 114): one row per security of a market, a block or a single
// security; only the visible page goes to the table panel and to the server; sorted on the
// server or locally; rows inserted, moved and deleted in editable lists, which save as blocks.
#pragma once
#include "pages/PageDoc.h"
#include "pages/BasePageView.h"
#include "platform/core/Resource.h"
#include "quotes/SpecialTable.h"
#include "quotes/core/ReportRows.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// What a list is as a block (m_byBlockState): not editable (a category or a market's list), a user block
// as saved, its rows changed (an unsaved list too), its rows only moved.
constexpr BYTE BLOCK_FIXED = 255, BLOCK_SAVED = 0, BLOCK_CHANGED = 1, BLOCK_REORDERED = 2;

class CReportPageView : public CBasePageView, public IListPage {
    DECLARE_DYNCREATE(CReportPageView)
public:
    CReportPageView();
    ~CReportPageView() override;

    // the page record of a market list, a block list and a one-security list
    static PvInfo MarketPage(BYTE market);
    static PvInfo BlockPage(int blockId);
    static PvInfo OnePage(const ReportRowKey& row);
    // a header set was deleted: every open list follows the renumbered sets, a list of the deleted
    // set takes its default
    static void HeaderSetRemoved(int set);

    void OnInitialUpdate() override;
    BOOL RecalcLayout() override;
    void RequestData() override;
    void OnTimerTick(std::time_t now) override;
    BOOL OnViewKey(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnPageCommand(PageCommand c, UINT nCount) override;
    const STOCKCODE* GetCurrentStock() override;
    BOOL SelectRelativeContract(int n) override;
    BOOL CanSelectRelativeContract() override;
    void SaveHeader() override;
    void SaveHeaderAs() override;
    void HeaderSettings() override;
    BOOL CanDragRows() const override { return m_byBlockState != BLOCK_FIXED; }
    void MoveRow(int from, int to) override;
    void OnViewSize(int cx, int cy, BOOL bRepaint) override { RecalcLayout(); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PrepareContextMenu(UINT nMenuId, CMenu& popup) override;
    // the current row into a block file: plain, or for ID_ADD_RELATIVE_FIRST..ID_ADD_RELATIVE_ALL as a relative entry
    void AddCurrentRowToBlock(UINT id, int block);
    BOOL OnUpdateCmdUI(CCmdUI* pCmdUI) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // leaving a changed list offers to save it; false when the user cancels
    virtual bool SaveBlockIfChanged();

    // what the frame keeps of the list while a stock page opened from it is shown: the row it was
    // on comes back with Esc, and its rows are what PgUp and PgDn step through on the stock pages
    DWORD GetListState() const override { return 0; }
    void SetListState(DWORD) override {}
    int GetListRow() const override { return CurrentRow(); }
    int GetListRowCount() const override { return static_cast<int>(m_aRows.size()); }
    void SetListRow(int row) override;
    bool TakeCarriedRows(std::vector<std::array<BYTE, 10>>& rows, BYTE& state, std::string& second) override;
    void OnBlockChanged(int number) override;

    void LoadPageRows();
    // the market byte the list stands for, for its headers while it has no rows (0: none)
    BYTE ListedMarket() const;
    void RequestRows(int first, int count);
    // the requests for the n shown rows that follow a fill of the table (sorted or plain)
    void AskForRows(int n);
    int RefreshTableRows();
    // the sort commands on a column key (the header hit gives it in the running program)
    void Sort(UINT id, int key);
    void SortLocally();
    // false when no row is shown yet: nothing went out
    bool RequestSortedList();
    // an answer for this page (the event of "BV Message")
    void OnAnswer(const BYTE* p, std::size_t len);
    // the table's call on the insertion answer: kind 0x10 / 0x11, the echoed position and row
    void OnInsertAnswer(BYTE kind, int position, int row);
    // the wizard's choice inserted at the current row (Enter with a choice pending)
    void InsertChoice(const ReportRowKey& sec);
    bool SaveBlock();
    bool SaveBlockAs(const std::string& name);
    void RestoreDefaultHeader();
    void UseHeaderSet(int set);
    int CurrentRow() const;
    void ToggleTableFlag(BYTE bit);
    // a share of either exchange among the rows (what big orders are reported for)
    bool HoldsShares() const;

    // where requests go (the frame's link unless a test plugs in)
    std::function<void(BYTE*, int)> m_fnSend;
    std::string m_strBlockDir; // folder of the block files (the program folder)

    CSpecialTable* m_pTable = nullptr;
    WORD m_nDefaultHeader = 0xFFFF;
    DWORD m_nBlockId = 0;
    std::vector<ReportRowKey> m_aRows;
    int m_nPageRows = 0;
    int m_nTopRow = 0;
    BYTE m_byBlockState = BLOCK_FIXED;
    ReportRowKey m_insertRow{};
    int16_t m_nInsertPos = -1;
    BYTE m_nInsertKind = 0;
    BYTE m_byMode = 0;
    BYTE m_bySortKey = 0;
    std::vector<std::array<BYTE, 7>> m_aMemberKeys;
    std::string m_strBlockName;
    std::time_t m_tmLastRequest = 0;
    int m_nReqFirst = -1, m_nReqLast = -1;
    int m_nScrollDir = 0;
    WORD m_wSerial = 0;
    WORD m_wSortSerial = 0; // of the last sorted-list request: quote requests after it do not void its answer
    std::vector<std::string> m_aDropped; // why answers were dropped (the log has them too)
    // the menu category the page shows (list kind 4): its id, letter and parameter
    DWORD m_dwCategoryId = 0;
    char m_cCategory = 0;
    std::string m_strCategoryParam;

private:
    void Send(std::vector<BYTE>& packet);
    int ListKind() const { return static_cast<int>((m_pvInfo.dwSubKind >> 8) & 0x0F); }
    BYTE FlagByte() const { return static_cast<BYTE>(m_pvInfo.dwSubKind >> 24); }
    void StoreSortState();
    void AddMemberKey(BYTE market, const std::string& text);
    void LoadCategory();
    void ToggleCompoundFields();
    void ChooseAsMenu(bool combinations);
};

// A report page for the frame's pane (the executable's assembly sets the frame's page maker to it).
CView* CreateReportPage(const PvInfo& rec);
// the start page after login: the A-share list of both exchanges
CView* CreateStartReportPage();
