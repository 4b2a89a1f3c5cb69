/*
 * CReportPageView shows a quote list: a market's securities, a category or block, or a single row,
 * each described by a PvInfo page record whose dwSubKind holds the list kind in its second byte,
 * the sort mode in its low byte, the sort key in its third byte and the table flags in its top
 * byte. OnInitialUpdate loads the rows, picks a header set, builds the CSpecialTable and lays it
 * out. After that, layout, scrolling and sorting go through RequestData, which points the table at
 * the visible slice of m_aRows and asks for quotes through Send. Answers come in through
 * WindowProc and OnAnswer and are matched by request serial, and a server sort replaces m_aRows
 * outright. Row edits move m_byBlockState, which decides what can be saved back to a block file,
 * and OpenLists tracks every live view so that a removed header set renumbers them all.
 */
#include "quotes/ReportPageView.h"
#include "pages/PageCommands.h"
#include "pages/core/DialogChoices.h"
#include "platform/core/Clock.h"

#include "pages/ContractEntryDlg.h"
#include "pages/FrameServices.h"
#include "pages/core/ProgramPaths.h"
#include "comm/BvComm.h"
#include "market/Log.h"
#include "market/MarketData.h"
#include "market/StockTables.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Resource.h"
#include "platform/ui/Menu.h"
#include "quotes/ReportDialogs.h"
#include "pages/MainFrameFiles.h"
#include "pages/Menus.h"
#include "platform/core/Profile.h"
#include "quotes/core/Blocks.h"
#include "quotes/core/CategoryRows.h"
#include "quotes/core/CompoundFields.h"
#include "quotes/core/HeaderSets.h"
#include "quotes/core/SortValues.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNCREATE(CReportPageView, CBasePageView)

namespace {

// The time stamped on m_tmLastRequest whenever a request or a local re-sort goes out, for
// OnTimerTick to measure against.
std::time_t Now() { return ClockNow(); }

// the list's context menus: rows (253), column headers (254), the option and combination lists
void RegisterListMenus()
{
    // Registration happens once: the first list to initialise builds the templates, and every
    // later one returns here.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The leading number reads as the nesting level: 0 is the popup itself, and level-2 entries
    // follow the level-1 popup they sit under.
    std::vector<MenuTemplateItem> rows = {{0, MF_POPUP, 0, "行情列表"},
                                          {1, MF_STRING, ID_ADD_TO_MAIN_BLOCK, "加入主自选板"},
                                          {1, MF_STRING, ID_BLOCK_SAVE, "板块保存"},
                                          {1, MF_STRING, ID_BLOCK_SAVE_AS, "板块另存"},
                                          {1, MF_STRING, ID_BLOCK_NEW, "新建空白自选板"},
                                          {1, MF_SEPARATOR, 0, nullptr},
                                          {1, MF_POPUP, 0, "相对合约加入"}};
    // menu resources keep their texts by pointer
    static const char* const months[] = {"C1加入", "C2加入", "C3加入", "C4加入",  "C5加入",  "C6加入",
                                         "C7加入", "C8加入", "C9加入", "C10加入", "C11加入", "C12加入"};
    // Twelve month items with consecutive ids from ID_ADD_RELATIVE_FIRST. AddCurrentRowToBlock
    // derives the mark as the id minus ID_ADD_TO_MAIN_BLOCK, so the mark each item gives depends
    // on where these ids sit after that one.
    for (UINT n = 0; n < 12; ++n)
        rows.push_back({2, MF_STRING, ID_ADD_RELATIVE_FIRST + n, months[n]});
    rows.push_back({2, MF_STRING, ID_ADD_RELATIVE_MAIN, "主力合约加入"});
    rows.push_back({2, MF_STRING, ID_ADD_RELATIVE_ALL, "全部合约加入"});
    rows.push_back({1, MF_POPUP, 0, "相对月份图表"});
    static const char* const charts[] = {"C1", "C2", "C3", "C4", "C5", "C6", "主力合约", "品种指数"};
    // One item per id from ID_RELATIVE_FIRST to ID_RELATIVE_LAST inclusive, each labelled from
    // charts, so the range must span no more ids than charts has labels; if it spans 8 ids, i runs
    // from 0 to 7.
    for (UINT i = 0; i <= ID_RELATIVE_LAST - ID_RELATIVE_FIRST; ++i)
        rows.push_back({2, MF_STRING, ID_RELATIVE_FIRST + i, charts[i]});
    rows.insert(rows.end(), {{1, MF_SEPARATOR, 0, nullptr},
                             {1, MF_STRING, ID_PAGE_FONT, "当前窗口字体设置"},
                             {1, MF_STRING, ID_PAGE_FONT_LARGER, "当前窗口字体扩大"},
                             {1, MF_STRING, ID_PAGE_FONT_SMALLER, "当前窗口字体缩小"},
                             {1, MF_SEPARATOR, 0, nullptr},
                             {1, MF_STRING, ID_BIG_ORDER_FIELDS, "大单字段显示/取消"},
                             {1, MF_STRING, ID_COMPOUND_FIELDS, "复合字段显示/取消"},
                             {1, MF_STRING, ID_COMPOUND_ASSOC, "复合字段关联设置"},
                             {1, MF_SEPARATOR, 0, nullptr},
                             {1, MF_STRING, ID_ARBITRAGE_FIRST, "选为合约A(套利等)"},
                             {1, MF_STRING, ID_ARBITRAGE_LAST, "选为合约B(套利等)"},
                             {1, MF_SEPARATOR, 0, nullptr},
                             {1, MF_STRING, ID_ALERT_SETTINGS, "预警设置"}});
    // The rows menu is moved in; the header, option and combination menus are built in place
    // below.
    RegisterMenuResource(IDR_LIST_ROW_MENU, std::move(rows));
    RegisterMenuResource(IDR_LIST_HEADER_MENU, {{0, MF_POPUP, 0, "抬头"},
                                                {1, MF_STRING, ID_SORT_DESC, "排序↓"},
                                                {1, MF_STRING, ID_SORT_ASC, "排序↑"},
                                                {1, MF_STRING, ID_SORT_CANCEL, "取消排序"},
                                                {1, MF_SEPARATOR, 0, nullptr},
                                                {1, MF_STRING, ID_SAVE_HEADER, "保存抬头"},
                                                {1, MF_STRING, ID_SAVE_HEADER_AS, "另存抬头"},
                                                {1, MF_STRING, ID_HEADER_SETTINGS, "抬头设置"},
                                                {1, MF_STRING, ID_HEADER_DEFAULT, "恢复缺省抬头"}});
    // The option and combination menus differ only in their popup title and first command; the
    // loop registers the option menu first, then the combination one.
    for (const bool combinations : {false, true})
        RegisterMenuResource(combinations ? IDR_COMBINATION_LIST_MENU : IDR_OPTION_LIST_MENU,
                             {{0, MF_POPUP, 0, combinations ? "组合列表" : "期权列表"},
                              {1, MF_STRING, combinations ? ID_COMBINATION_MENU : ID_OPTION_MENU,
                               combinations ? "选为组合菜单" : "选为期权菜单"},
                              {1, MF_SEPARATOR, 0, nullptr},
                              {1, MF_STRING, ID_ADD_TO_MAIN_BLOCK, "加入主自选板"},
                              {1, MF_STRING, ID_ARBITRAGE_FIRST, "选为合约A(套利等)"},
                              {1, MF_STRING, ID_ARBITRAGE_LAST, "选为合约B(套利等)"},
                              {1, MF_SEPARATOR, 0, nullptr},
                              {1, MF_STRING, ID_COMPOUND_FIELDS, "复合字段显示/取消"},
                              {1, MF_STRING, ID_COMPOUND_ASSOC, "复合字段关联设置"},
                              {1, MF_SEPARATOR, 0, nullptr},
                              {1, MF_STRING, ID_ALERT_SETTINGS, "预警设置"}});
}

// how the linked security was chosen, for the frame's Enter and F1/F2
void SetLinkMode(IFrameServices* f, int type)
{
    // With no frame the mode is simply not set; every caller stores pLinkStock before calling
    // this.
    if (f)
        f->SetLinkMode(type);
}

// the compound-field records and the categories showing them, as the frame loaded them
void LoadCompoundFields(IFrameServices* frame)
{
    if (!frame)
        return;
    // Each user file replaces its table only when the frame has that file; a missing file leaves
    // the earlier contents in place.
    if (HeadRecordFile* f = frame->UserFile("FmFld.dat"))
        CompoundFields().aFmFld = ParseCompoundFields(f->Bytes());
    if (HeadRecordFile* f = frame->UserFile("FmFldBlk.dat"))
        CompoundFields().aFmFldBlk = ParseCompoundBlockList(f->Bytes());
}

// the frame writes the list back when it goes, and only when it changed
void StoreCompoundBlocks(IFrameServices* frame)
{
    HeadRecordFile* f = frame ? frame->UserFile("FmFldBlk.dat") : nullptr;
    if (!f)
        return;
    const std::string bytes = CompoundBlockListBytes(CompoundFields().aFmFldBlk);
    // The serialized list is cut into 4-byte records, and a trailing piece shorter than 4 bytes is
    // not stored. For example, 10 bytes give records at offsets 0 and 4, and the last 2 bytes are
    // left out.
    f->records.clear();
    for (std::size_t off = 0; off + 4 <= bytes.size(); off += 4)
        f->records.push_back(bytes.substr(off, 4));
}

} // namespace

namespace {

// the open lists (GUI thread): a deleted header set renumbers them all
std::vector<CReportPageView*>& OpenLists()
{
    // Raw pointers: each view adds itself in its constructor and erases itself in its destructor,
    // so only live views are in the list.
    static std::vector<CReportPageView*> lists;
    return lists;
}

} // namespace

CReportPageView::CReportPageView()
{
    // A new view starts as the list of market 1 until its page record is replaced;
    // CreateReportPage does that right after construction.
    m_pvInfo = MarketPage(1);
    OpenLists().push_back(this);
}

CReportPageView::~CReportPageView() { std::erase(OpenLists(), this); }

void CReportPageView::HeaderSetRemoved(int set)
{
    // For each open list, both the set remembered in the page record and the table's set are
    // renumbered through SetAfterRemoval.
    for (CReportPageView* v : OpenLists()) {
        // A negative column state means no set has been chosen yet, and it is left alone.
        if (v->m_pvInfo.nColumnState >= 0)
            v->m_pvInfo.nColumnState = static_cast<SHORT>(SetAfterRemoval(v->m_pvInfo.nColumnState, set));
        if (!v->m_pTable)
            continue;
        const int now = SetAfterRemoval(v->m_pTable->m_nHeaderSet, set);
        // A negative result means the list was showing the removed set, so it falls back to the
        // default for its rows. A set that only shifted number is applied again so the columns are
        // rebuilt.
        if (now < 0)
            v->RestoreDefaultHeader();
        else if (now != v->m_pTable->m_nHeaderSet)
            v->UseHeaderSet(now);
    }
}

// A market page keeps its market byte in abKey[0]; nColumnState -1 leaves the choice of header set
// to OnInitialUpdate.
PvInfo CReportPageView::MarketPage(BYTE market)
{
    PvInfo r = FreshPvInfo();
    r.wKind = PAGE_REPORT;
    r.dwSubKind = static_cast<DWORD>(LIST_MARKET) << 8;
    r.abKey[0] = market;
    r.nColumnState = -1;
    return r;
}

// The block number goes little-endian into abKey[1..4]; LoadCategory and OnInitialUpdate read it
// back from the same bytes.
PvInfo CReportPageView::BlockPage(int blockId)
{
    PvInfo r = FreshPvInfo();
    r.wKind = PAGE_REPORT;
    r.dwSubKind = static_cast<DWORD>(LIST_CATEGORY) << 8;
    WriteLe<DWORD>(r.abKey + 1, static_cast<DWORD>(blockId));
    r.nColumnState = -1;
    return r;
}

// The row's first 10 bytes are copied into abKey; LoadPageRows copies the same 10 bytes back for a
// LIST_ONE page.
PvInfo CReportPageView::OnePage(const ReportRowKey& row)
{
    PvInfo r = FreshPvInfo();
    r.wKind = PAGE_REPORT;
    r.dwSubKind = static_cast<DWORD>(LIST_ONE) << 8;
    std::memcpy(r.abKey, &row, 10); // the key, then the index and mark in the next three bytes
    r.nColumnState = -1;
    return r;
}

void CReportPageView::Send(std::vector<BYTE>& packet)
{
    // A send function installed on the view takes precedence. Otherwise the packet goes to the
    // frame, tagged with this view's token and the report page kind, and it is dropped when there
    // is no frame.
    if (m_fnSend) {
        m_fnSend(packet.data(), static_cast<int>(packet.size()));
        return;
    }
    if (IFrameServices* f = Services().Frame())
        f->SendRequest(packet.data(), static_cast<int>(packet.size()), ViewToken(), PAGE_REPORT);
}

void CReportPageView::AddMemberKey(BYTE market, const std::string& text)
{
    // A member key is a market byte followed by up to six bytes of text, padded with zeros. Longer
    // text is cut at six bytes, and empty text, as for a market list, gives the market byte and
    // six zeros.
    std::array<BYTE, 7> k{};
    k[0] = market;
    std::memcpy(k.data() + 1, text.data(), std::min<std::size_t>(text.size(), 6));
    m_aMemberKeys.push_back(k);
}

BYTE CReportPageView::ListedMarket() const
{
    // A market list reports its own market; any list the checks below do not match gives 0.
    if (ListKind() == LIST_MARKET)
        return m_pvInfo.abKey[0];
    // the share categories (code ranges and prefixes, names, price bands) list shares of either exchange
    if (ListKind() == LIST_CATEGORY && m_cCategory >= 'b' && m_cCategory <= 'f')
        return 0x11;
    return 0;
}

void CReportPageView::LoadPageRows()
{
    // Everything tied to the old rows is reset first: the member keys, the scroll position, and
    // the requested range, which QuoteRequestRange then treats as having no earlier range.
    m_aRows.clear();
    m_aMemberKeys.clear();
    m_nTopRow = 0;
    m_nReqFirst = m_nReqLast = -1;
    switch (ListKind()) {
    case LIST_MARKET:
        m_aRows = LoadMarketRows(Services().Securities(), m_pvInfo.abKey[0]);
        // A non-empty market list gets one member key, the market byte alone. Sort treats a list
        // with no member keys as one to sort whole.
        if (!m_aRows.empty())
            AddMemberKey(m_pvInfo.abKey[0], std::string());
        break;
    case LIST_CATEGORY:
        LoadCategory();
        break;
    case LIST_ONE: {
        ReportRowKey r{};
        std::memcpy(&r, m_pvInfo.abKey, 10);
        ReportRowKey found{};
        // A key that no longer names a security leaves the list empty.
        if (MakeRow(Services().Securities(), r.abKey, found))
            m_aRows.push_back(found);
        m_byBlockState = BLOCK_CHANGED; // leaving it offers to save it as a block
        break;
    }
    default:
        break;
    }
}

namespace {

// Keeps the right-hand side of each key=value line of an INI section, in the order the section
// returns them. The keys are dropped, repeated values all stay, and lines without '=' are skipped.
std::vector<std::string> SectionValues(const std::string& section, const std::string& file)
{
    std::vector<std::string> out;
    for (const std::string& line : GetPrivateProfileSection(section, file)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            out.push_back(line.substr(eq + 1));
    }
    return out;
}

} // namespace

void CReportPageView::LoadCategory()
{
    // The category number comes from abKey[1..4], where BlockPage wrote it.
    m_dwCategoryId = ReadLe<DWORD>(m_pvInfo.abKey + 1);
    const MenuBlockEntry* e = Services().Menus().FindMenuBlockEntry(m_dwCategoryId);
    // a block number without a menu item is a user block opened by number
    m_cCategory = e ? static_cast<char>(e->cKind) : 'Z';
    // The menu entry's parameter drives the loaders below. A user block opened by number uses that
    // number as text, so block 7 gets the parameter "7".
    m_strCategoryParam = e ? std::string(e->strParam.c_str()) : std::to_string(m_dwCategoryId);
    CategoryOptions options;
    // The option T layout follows the frame's setting; without a frame it keeps CategoryOptions'
    // default.
    if (IFrameServices* f = Services().Frame())
        options.bOptionTLayout = f->Settings().bOptT;
    switch (m_cCategory) {
    case 'Z':
    case 'X': {
        // a block of the block menu: its file; a user block ('Z') is editable
        m_nBlockId = static_cast<DWORD>(std::atoi(m_strCategoryParam.c_str()));
        if (m_nBlockId == 0)
            m_nBlockId = m_dwCategoryId;
        m_aRows = ReadBlockFile(Services().Securities(), BlockFilePath(m_strBlockDir, static_cast<int>(m_nBlockId)));
        // For a menu block ('X') m_nBlockId is cleared after the read, which turns off SaveBlock
        // and the header-set bindings that test it.
        if (m_cCategory == 'X') {
            m_nBlockId = 0;
            break;
        }
        // A user block starts out saved. Its name is taken from the last entry in the block
        // attribute file whose id matches, and stays unchanged when none does.
        m_byBlockState = BLOCK_SAVED;
        for (const auto& [name, id] : ReadUserBlocks(Services().Paths().strBlkAttrCfg.c_str()))
            if (static_cast<DWORD>(id) == m_nBlockId)
                m_strBlockName = name;
        break;
    }
    case 'F':
    case 'G':
        // 'F' reads its section from the block attribute file and 'G' from the menu file; either
        // way LoadListOfLists gets each value and also fills the member keys.
        LoadListOfLists(Services().Securities(),
                        SectionValues(m_strCategoryParam, m_cCategory == 'F' ? Services().Paths().strBlkAttrCfg.c_str()
                                                                             : Services().Paths().strMenuCfg.c_str()),
                        options, m_aRows, m_aMemberKeys);
        break;
    case 'H': {
        // a list of system blocks; the menu names it by the number of its "@" section
        std::vector<std::string> blocks = SectionValues(m_strCategoryParam, Services().Paths().strBlkIdSysCfg.c_str());
        // If the section named by the parameter is empty and the parameter has no '@' prefix, the
        // same name with '@' is tried, so "12" falls back to section "@12".
        if (blocks.empty() && m_strCategoryParam.rfind('@', 0) != 0)
            blocks = SectionValues("@" + m_strCategoryParam, Services().Paths().strBlkIdSysCfg.c_str());
        // Each value is a block number, and the rows of the block files are joined in section
        // order, duplicates included.
        for (const std::string& v : blocks) {
            const std::vector<ReportRowKey> rows =
                ReadBlockFile(Services().Securities(), BlockFilePath(m_strBlockDir, std::atoi(v.c_str())));
            m_aRows.insert(m_aRows.end(), rows.begin(), rows.end());
        }
        break;
    }
    case 'N': {
        // Each night variety becomes its market byte plus the first three characters of its code,
        // the form NightMainContractRows is given.
        std::vector<std::array<BYTE, 4>> varieties;
        for (const NightVarietyEntry& n : Services().FrameTables().aNightVarieties)
            varieties.push_back({n.bMarket, static_cast<BYTE>(n.achCode[0]), static_cast<BYTE>(n.achCode[1]),
                                 static_cast<BYTE>(n.achCode[2])});
        m_aRows = NightMainContractRows(Services().Securities(), varieties);
        break;
    }
    default:
        // Every other kind goes to LoadCategoryRows, which also fills the member keys that
        // server-side sorting sends.
        LoadCategoryRows(Services().Securities(), m_cCategory, m_strCategoryParam, true, options, m_aRows,
                         m_aMemberKeys);
        break;
    }
}

void CReportPageView::OnInitialUpdate()
{
    CBasePageView::OnInitialUpdate();
    // A block directory set before the view initialises is kept; otherwise block files are read
    // from the home directory.
    if (m_strBlockDir.empty())
        m_strBlockDir = Services().Paths().strHomeDir.c_str();
    // Header sets are shared by all lists, and only a list that finds them empty loads them.
    if (HeaderSets().Count() == 0) {
        HeaderSets().Load(Services().Paths().strCfgFile.c_str());
        HeaderSets().LoadTitles(Services().Paths().strBlkAttrCfg.c_str());
    }
    m_bPopupMenuKind = 4;
    // 0xFFFF marks that no default set has been picked yet; a default is recorded only when
    // neither the page nor its block names a set.
    m_nDefaultHeader = 0xFFFF;
    RegisterListMenus();
    LoadCompoundFields(Services().Frame());
    // The category number is read here as well because a view that already has rows skips
    // LoadPageRows, and with it LoadCategory.
    if (ListKind() == LIST_CATEGORY)
        m_dwCategoryId = ReadLe<DWORD>(m_pvInfo.abKey + 1);
    // Rows already present are kept; only an empty view loads its page's rows.
    if (m_aRows.empty())
        LoadPageRows();
    if (ListKind() == LIST_CATEGORY) {
        if (m_dwCategoryId == CATEGORY_OPTIONS)
            m_bPopupMenuKind = 24;
        else if (m_dwCategoryId == CATEGORY_COMBINATIONS)
            m_bPopupMenuKind = 25;
        // the category's compound columns follow the shown list
        const bool compound = IsCompoundBlock(m_dwCategoryId);
        // The compound flag sits in the page record's top byte. It is flipped only when it
        // disagrees with the category's stored choice, so afterwards the two agree.
        if (compound != ((FlagByte() & SPECIAL_COMPOUND) != 0))
            m_pvInfo.dwSubKind ^= static_cast<DWORD>(SPECIAL_COMPOUND) << 24;
    }
    // Only report pages get a table; a page record of any other kind stops here with its rows
    // loaded.
    if (m_pvInfo.wKind != PAGE_REPORT)
        return;
    // The table is created once and handed to the draw-object list; a second initial update reuses
    // it.
    if (!m_pTable) {
        m_pTable = new CSpecialTable;
        AddDrawObject(m_pTable);
    }
    m_pTable->m_bFlags = FlagByte();
    // The header set is chosen in order: the page record's set, then the set bound to this user
    // block, then the default for the rows and market, which is also kept in m_nDefaultHeader. A
    // new market page with nColumnState -1 and no block id therefore ends on DefaultHeaderSet.
    int set = m_pvInfo.nColumnState;
    if (set < 0 && m_nBlockId)
        set = HeaderSets().TitleOf(m_nBlockId);
    if (set < 0) {
        set = DefaultHeaderSet(m_aRows, ListedMarket());
        m_nDefaultHeader = static_cast<WORD>(set);
    }
    m_pvInfo.nColumnState = static_cast<SHORT>(set);
    m_pTable->m_nHeaderSet = static_cast<int16_t>(set);
    // the frame's caption names the list
    SetTitle(GetPageTitle(m_pvInfo).c_str());
    UpdateFrameTitle();
    // The low byte of dwSubKind is the sort mode and its third byte the sort key, in the layout
    // StoreSortState writes.
    m_byMode = static_cast<BYTE>(m_pvInfo.dwSubKind & 0xFF);
    m_bySortKey = static_cast<BYTE>((m_pvInfo.dwSubKind >> 16) & 0xFF);
    m_pTable->m_dwSortKey = m_bySortKey;
    m_pTable->m_bSortFlags = m_byMode;
    // At least one page row is passed while the window height is still unknown.
    m_pTable->SetColumns(this, std::max(m_nPageRows, 1), &m_aRows);
    m_pTable->m_nCurRow = 0;
    static const LayoutSpec spec{LAYOUT_REST, 0, 0, 0.0f};
    static const LayoutCell cell{0, 1, 0, 0, 1, 1};
    // the rows are measured by the layout, which then fills the table and asks for them; the table
    // is filled once: the passes after the first find the same rows
    m_nPageRows = 0;
    SetLayout(1, 1, &spec, &spec, &cell);
    RecalcCellRects();
    RecalcLayout();
    // If m_nPageRows is still 0, RecalcLayout found no usable cell under its 10-pixel minimum, so
    // RequestData fills the table here. Otherwise the layout pass has set the page rows, and only
    // the visible rows' quotes are asked for.
    if (m_nPageRows == 0)
        RequestData();
    else
        AskForRows(VisibleRowCount(static_cast<int>(m_aRows.size()), m_nPageRows, m_nTopRow));
    Select(m_pTable);
}

BOOL CReportPageView::RecalcLayout()
{
    if (!m_pTable)
        return TRUE;
    // The table fills layout cell 0,0; an empty cell falls back to the whole drawing rectangle.
    CRect r = GetLayoutCellRect(0, 0);
    if (r.IsRectEmpty())
        GetDrawRect(&r);
    // Under 10 pixels in either direction nothing is measured, and m_nPageRows keeps its value.
    if (r.Width() < 10 || r.Height() < 10)
        return TRUE;
    // a row spacing changed in the settings re-measures the open list's rows first
    m_pTable->FollowRowSpace();
    // The page holds the rows that fit the height, capped at four times the display's maximum rows
    // (at least 1). For example, a height fitting 50 rows with nMaxRows 10 gives 40.
    const int rows = std::min(m_pTable->RowsForHeight(r.Height()), std::max(Services().Display().nMaxRows, 1) * 4);
    // Only a change in the row count resizes the table and asks for data again; otherwise the
    // table is just repositioned.
    if (rows != m_nPageRows) {
        m_nPageRows = rows;
        m_pTable->SetPageRows(rows);
        m_pTable->SetVisibleRows(rows, this);
        m_pTable->SetPosition(r, this);
        RequestData();
    }
    m_pTable->SetPosition(r, this);
    Invalidate(FALSE);
    return TRUE;
}

int CReportPageView::RefreshTableRows()
{
    if (!m_pTable)
        return 0;
    const int n = VisibleRowCount(static_cast<int>(m_aRows.size()), m_nPageRows, m_nTopRow);
    m_pTable->m_nRowOffset = m_nTopRow;
    // The table reads rows in place from m_aRows starting at m_nTopRow, so any change to m_aRows
    // must be followed by this call before the table draws again. With no visible rows it gets a
    // null pointer.
    m_pTable->SetRows(n ? reinterpret_cast<const BYTE*>(m_aRows.data() + m_nTopRow) : nullptr, n, this);
    // The table's current row is kept inside the new page, or set to 0 when the page is empty.
    if (m_pTable->m_nCurRow >= n)
        m_pTable->m_nCurRow = std::max(n - 1, 0);
    return n;
}

void CReportPageView::RequestData()
{
    const int n = RefreshTableRows();
    AskForRows(n);
}

void CReportPageView::AskForRows(int n)
{
    // A sort whose request has not gone out yet (SORT_SENT clear) is sent first. After that, only
    // the page's rows are asked for, and a whole-list sort asks for nothing more.
    if (m_byMode && !(m_byMode & SORT_SENT)) {
        if (m_pTable) {
            m_pTable->m_dwSortKey = m_bySortKey;
            m_pTable->m_bSortFlags = m_byMode;
        }
        // A whole-list sort asks for the quotes of every row at once.
        if (m_byMode & SORT_WHOLE) {
            RequestRows(0, static_cast<int>(m_aRows.size()));
        } else if (m_byMode & SORT_SERVER) {
            // the first request goes when the page shows rows; until then the sort waits
            if (!RequestSortedList())
                return;
            m_byMode |= SORT_SENT;
            m_tmLastRequest = Now();
            return;
        } else {
            RequestRows(m_nTopRow, n);
        }
        m_byMode |= SORT_SENT;
        m_tmLastRequest = Now();
        return;
    }
    if (!(m_byMode & SORT_WHOLE))
        RequestRows(m_nTopRow, n);
}

void CReportPageView::RequestRows(int first, int count)
{
    int from = 0, to = 0;
    // QuoteRequestRange fits first and count to the rows, the scroll direction and the last
    // requested range. False means there is nothing new to ask for, and the previous range stays.
    if (!QuoteRequestRange(static_cast<int>(m_aRows.size()), first, count, m_nScrollDir, m_nReqFirst, m_nReqLast, from,
                           to))
        return;
    m_nReqFirst = from;
    m_nReqLast = to;
    // Each request takes a new serial. OnAnswer drops answers carrying any serial other than this
    // one or the pending sort serial.
    m_wSerial = Services().Market().NextRequestSerial();
    std::vector<BYTE> p = BuildQuoteRequest(m_aRows, from, to, (m_byMode & SORT_WHOLE) != 0,
                                            (FlagByte() & SPECIAL_BIG_ORDERS) != 0, m_wSerial);
    Send(p);
}

bool CReportPageView::RequestSortedList()
{
    // With nothing visible yet, the caller leaves SORT_SENT clear so that the request goes out on
    // a later call.
    const int visible = VisibleRowCount(static_cast<int>(m_aRows.size()), m_nPageRows, m_nTopRow);
    if (visible <= 0)
        return false;
    m_wSerial = Services().Market().NextRequestSerial();
    // The sort serial is kept separately, so a later quote request, which replaces m_wSerial, does
    // not make OnAnswer drop the sorted list's answer.
    m_wSortSerial = m_wSerial;
    std::vector<BYTE> p = BuildSortedListRequest(m_bySortKey, m_byMode, (FlagByte() & SPECIAL_BIG_ORDERS) != 0,
                                                 m_wSerial, m_nTopRow, visible, m_aMemberKeys);
    Send(p);
    return true;
}

void CReportPageView::SortLocally()
{
    SortRows({Services().Securities(), Services().Columns()}, m_aRows, m_bySortKey, m_byMode);
}

void CReportPageView::OnAnswer(const BYTE* p, std::size_t len)
{
    // Anything shorter than 10 bytes cannot hold the type at offset 0 and the serial at offset 8.
    if (len < 10)
        return;
    const WORD type = ReadLe<WORD>(p);
    const WORD serial = ReadLe<WORD>(p + 8);
    // The type's top five bits mark a sorted-list answer; those answers are also accepted under
    // the pending sort serial while it is non-zero.
    const bool sorted = (type & 0xF800) == 0x7000;
    if (serial != m_wSerial && !(sorted && serial == m_wSortSerial && m_wSortSerial))
        return; // an answer to an older request
    // Answers of this type, with bit 3 either way, cause a local re-sort and refresh only for
    // whole-list sorts, and are otherwise ignored here.
    if ((type & 0xFFF7) == 0x03A0) {
        if (m_byMode & SORT_WHOLE) {
            SortLocally();
            RefreshTableRows();
            m_tmLastRequest = Now();
        }
        return;
    }
    if (sorted) {
        // The pending sort serial is cleared before parsing, so it is used up whether the parse
        // succeeds or fails.
        m_wSortSerial = 0;
        std::vector<ReportRowKey> rows;
        std::string why;
        // A parse failure is logged and its reason kept in m_aDropped; the rows already shown
        // stay.
        if (!ParseSortedListAnswer(Services().Securities(), p, len, rows, &why)) {
            WriteLog(("sorted list dropped: " + why).c_str());
            m_aDropped.push_back(why);
            return;
        }
        m_aRows = std::move(rows);
        // The new rows replace the old order, so the previous requested range is reset before the
        // quotes for the new order are asked for.
        m_nReqFirst = m_nReqLast = -1;
        RefreshTableRows();
        // the new order's quotes
        RequestRows(m_nTopRow, VisibleRowCount(static_cast<int>(m_aRows.size()), m_nPageRows, m_nTopRow));
        m_tmLastRequest = Now();
    }
}

LRESULT CReportPageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Bridge events in state 4 are read here, then always passed on, because the base class reads
    // the insertion answer from the same event.
    if (message == BvMessageId()) {
        const auto* ev = reinterpret_cast<const CBvEvent*>(lParam);
        if (ev && ev->State() == 4)
            OnAnswer(reinterpret_cast<const BYTE*>(ev->strPacket.data()), ev->strPacket.size());
        // the table reads the insertion answer
        return CBasePageView::WindowProc(message, wParam, lParam);
    }
    // The frame keeps the wizard's choice until the frame's TakeWizardChoiceCode is called, and
    // that happens only once the choice names a security. A failed lookup leaves Enter to the base
    // class.
    const STOCKCODE* chosen = Services().Frame() ? Services().Frame()->WizardChoiceCode() : nullptr;
    if (message == WM_PAGE_COMMAND && static_cast<PageCommand>(wParam) == PageCommand::OpenSelection && chosen &&
        m_byBlockState != BLOCK_FIXED) {
        // the keyboard wizard's Enter: its choice goes into an editable list at the current row
        ReportRowKey sec{};
        if (MakeRow(Services().Securities(), chosen->abKey, sec)) {
            Services().Frame()->TakeWizardChoiceCode();
            InsertChoice(sec);
            return 0;
        }
    }
    // The big-order level request is sent again only while the big-order columns are shown; the
    // message is consumed either way.
    if (message == WM_BIG_ORDER_RESEND) {
        if (FlagByte() & SPECIAL_BIG_ORDERS) {
            std::vector<BYTE> p = BuildBigOrderLevelRequest(true, 0, Services().Market().NextRequestSerial());
            Send(p);
        }
        return 0;
    }
    return CBasePageView::WindowProc(message, wParam, lParam);
}

void CReportPageView::OnTimerTick(std::time_t now)
{
    CBasePageView::OnTimerTick(now);
    // The timer only works for server-side sorts of a visible list. A page sort asks the server
    // again once more than 30 has passed on the clock, and a whole-list sort re-sorts locally
    // after more than 10.
    if (!(m_byMode & SORT_SERVER) || !IsWindowVisible())
        return;
    if (!(m_byMode & SORT_WHOLE)) {
        if (now - m_tmLastRequest > 30) {
            RequestSortedList();
            m_tmLastRequest = now;
        }
    } else if (now - m_tmLastRequest > 10) {
        SortLocally();
        RefreshTableRows();
        m_tmLastRequest = now;
    }
}

void CReportPageView::SetListRow(int row)
{
    // Out-of-range rows are ignored, which covers any row of an empty list.
    if (row < 0 || row >= static_cast<int>(m_aRows.size()))
        return;
    m_nTopRow = row; // the row comes back at the top of the page, as the current one
    RequestData();
}

bool CReportPageView::TakeCarriedRows(std::vector<std::array<BYTE, 10>>& rows, BYTE& state, std::string& second)
{
    // An empty list carries nothing: the caller gets false and its outputs are untouched.
    if (m_aRows.empty())
        return false;
    rows.resize(m_aRows.size());
    for (std::size_t i = 0; i < m_aRows.size(); ++i)
        std::memcpy(rows[i].data(), &m_aRows[i], sizeof(ReportRowKey));
    // The block state goes along with the rows; second is always cleared.
    state = m_byBlockState;
    second.clear();
    return true;
}

// The table's current row is relative to the page, so adding m_nTopRow gives the index into
// m_aRows; a negative table row counts as 0.
int CReportPageView::CurrentRow() const { return m_nTopRow + std::max(m_pTable ? m_pTable->CurrentRow() : 0, 0); }

const STOCKCODE* CReportPageView::GetCurrentStock()
{
    const int row = CurrentRow();
    if (row < 0 || row >= static_cast<int>(m_aRows.size()))
        return nullptr;
    const ReportRowKey& r = m_aRows[static_cast<std::size_t>(row)];
    // Stock rows index the stock code table and other rows index pQhCode; an index past the
    // table's count gives null.
    if (IsStockRow(r))
        return r.wIndex < Services().Securities().nStockCount ? &Services().Securities().pStockCode[r.wIndex] : nullptr;
    return r.wIndex < Services().Securities().nQhCount ? &Services().Securities().pQhCode[r.wIndex] : nullptr;
}

void CReportPageView::AddCurrentRowToBlock(UINT id, int block)
{
    const int cur = CurrentRow();
    if (cur < 0 || cur >= static_cast<int>(m_aRows.size()))
        return;
    ReportRowKey row = m_aRows[static_cast<std::size_t>(cur)];
    // The mark is cleared so that a plain add stores the row itself; relative ids set it again
    // below.
    row.bMark = 0;
    // a contract of a variety that keeps relative months goes in as its month, main or every contract
    if (id > ID_ADD_TO_MAIN_BLOCK && id <= ID_ADD_RELATIVE_ALL && CanSelectRelativeContract()) {
        row.bMark = id == ID_ADD_RELATIVE_MAIN  ? MARK_MAIN
                    : id == ID_ADD_RELATIVE_ALL ? BYTE{255}
                                                : static_cast<BYTE>(id - ID_ADD_TO_MAIN_BLOCK);
        // The security tables stay locked while ResolveRelativeContract works on the row's bytes
        // in place; a row it cannot resolve adds nothing.
        std::lock_guard<std::recursive_mutex> lock(SecurityTablesMutex());
        if (!ResolveRelativeContract(Services().Securities(), reinterpret_cast<BYTE*>(&row)))
            return;
    }
    // The frame is sent STEP_BLOCK_CHANGED with the block number only when the block file was
    // written.
    if (AddStockToBlockFile(Services().Securities(), BlockFilePath(m_strBlockDir, block), row) && Services().Frame())
        Services().Frame()->PostStartupStep(STEP_BLOCK_CHANGED, static_cast<LPARAM>(block));
}

void CReportPageView::PrepareContextMenu(UINT nMenuId, CMenu& popup)
{
    if (nMenuId != IDR_LIST_ROW_MENU)
        return;
    // "加入自选板": one item per user block after the main one
    const auto blocks = ReadUserBlocks(Services().Paths().strBlkAttrCfg.c_str());
    CMenu sub;
    sub.CreatePopupMenu();
    // User block 0 gets no item here. Item i maps to id ID_ADD_TO_BLOCK_FIRST + i - 1, which
    // OnCommand turns back into i, and blocks past ID_ADD_TO_BLOCK_LAST get no item.
    for (std::size_t i = 1; i < blocks.size() && ID_ADD_TO_BLOCK_FIRST + i - 1 <= ID_ADD_TO_BLOCK_LAST; ++i)
        sub.AppendMenu(MF_STRING, ID_ADD_TO_BLOCK_FIRST + i - 1, blocks[i].first.c_str());
    popup.InsertMenu(3, MF_BYPOSITION | MF_POPUP, sub.m_hMenu, "加入自选板");
}

BOOL CReportPageView::CanSelectRelativeContract()
{
    const int row = CurrentRow();
    if (row < 0 || row >= static_cast<int>(m_aRows.size()))
        return FALSE;
    const ReportRowKey& r = m_aRows[static_cast<std::size_t>(row)];
    // Only non-stock rows whose info record has bit 0x02 set can take a relative month; a missing
    // info table gives FALSE.
    return !IsStockRow(r) && r.wIndex < Services().Securities().nQhCount && Services().Securities().pQhInfo &&
           (Services().Securities().pQhInfo[r.wIndex].bFlags & 0x02);
}

BOOL CReportPageView::SelectRelativeContract(int n)
{
    if (!CanSelectRelativeContract())
        return FALSE;
    Services().Securities().pLinkStock = GetCurrentStock();
    // The frame gets the current row's security as its link, with mode n + 3.
    SetLinkMode(Services().Frame(), n + 3);
    return TRUE;
}

BOOL CReportPageView::OnViewKey(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // The base class sees every key first; an empty list handles none of the keys below.
    if (CBasePageView::OnViewKey(nChar, nRepCnt, nFlags))
        return TRUE;
    const int rows = static_cast<int>(m_aRows.size());
    if (rows == 0)
        return FALSE;
    switch (nChar) {
    case VK_LEFT:
        if (m_pTable)
            m_pTable->ScrollLeft(this);
        return TRUE;
    case VK_RIGHT:
        if (m_pTable)
            m_pTable->ScrollRight(this);
        return TRUE;
    case VK_DELETE: {
        // A fixed list refuses deletion and lets the key go on.
        if (m_byBlockState == BLOCK_FIXED)
            return FALSE;
        const int row = CurrentRow();
        // A current row past the end uses up the key without deleting anything.
        if (row >= rows)
            return TRUE;
        m_aRows.erase(m_aRows.begin() + row);
        m_byBlockState = BLOCK_CHANGED;
        // Deleting shifts every later row, so the requested range is reset and the page is asked
        // for again.
        m_nReqFirst = m_nReqLast = -1;
        RequestData();
        return TRUE;
    }
    default:
        return FALSE;
    }
}

BOOL CReportPageView::OnPageCommand(PageCommand c, UINT nCount)
{
    if (CBasePageView::OnPageCommand(c, nCount))
        return TRUE;
    const int rows = static_cast<int>(m_aRows.size());
    // An empty list still lets OpenSelection through; there GetCurrentStock returns null and the
    // result is FALSE.
    if (rows == 0 && c != PageCommand::OpenSelection)
        return FALSE;
    // A count of 0 counts as 1.
    const int repeat = std::max<int>(static_cast<int>(nCount), 1);
    switch (c) {
    case PageCommand::OpenSelection: {
        const STOCKCODE* rec = GetCurrentStock();
        if (!rec)
            return FALSE;
        Services().Securities().pLinkStock = rec;
        // Mode 1 is for keys whose market byte is below 48, the bound kFuturesMarketFirst names
        // below, and mode 2 for the rest.
        SetLinkMode(Services().Frame(), rec->abKey[0] < 48 ? 1 : 2);
        return FALSE; // the frame opens the linked security's page
    }
    case PageCommand::PreviousRow:
        m_nTopRow = PageUpTop(rows, m_nPageRows, m_nTopRow);
        RequestData();
        return TRUE;
    case PageCommand::NextRow:
        m_nTopRow = PageDownTop(rows, m_nPageRows, m_nTopRow);
        RequestData();
        return TRUE;
    case PageCommand::RowsUp:
        // Already at the top: the key is used up and nothing is requested.
        if (m_nTopRow == 0)
            return TRUE;
        // Scrolling up by repeat stops at row 0, so top 3 with repeat 5 gives top 0; m_nScrollDir
        // goes to QuoteRequestRange along with the range.
        m_nTopRow = std::max(m_nTopRow - repeat, 0);
        m_nScrollDir = 1;
        RequestData();
        return TRUE;
    case PageCommand::RowsDown:
        if (m_nTopRow + m_nPageRows >= rows)
            return TRUE; // the last row shows already
        // The new top is clamped to the last row: 50 rows, top 5 and repeat 100 give top 49.
        m_nTopRow = std::min(m_nTopRow + repeat, rows - 1);
        m_nScrollDir = 2;
        RequestData();
        return TRUE;
    case PageCommand::Deals:
    case PageCommand::OtherDeals: {
        // a share's linked pages; the frame acts on the link
        const STOCKCODE* rec = GetCurrentStock();
        // Only share rows (market byte below 48) link with mode 4. Every path returns FALSE so
        // that the frame acts.
        if (rec && rec->abKey[0] < 48) {
            Services().Securities().pLinkStock = rec;
            SetLinkMode(Services().Frame(), 4);
        }
        return FALSE;
    }
    case PageCommand::Information: { // a stock row's information
        const STOCKCODE* rec = GetCurrentStock();
        IFrameServices* f = Services().Frame();
        return rec && f && f->ShowF10Info(rec->abKey, this) ? TRUE : FALSE;
    }
    default:
        return FALSE;
    }
}

void CReportPageView::OnBlockChanged(int number)
{
    // a list with edits of its own keeps them: saving it is the user's choice
    if (ListKind() != LIST_CATEGORY || static_cast<DWORD>(number) != m_nBlockId || m_byBlockState != BLOCK_SAVED)
        return;
    // Reloading also resets the scroll position to the top and the requested range.
    LoadPageRows();
    RequestData();
    Invalidate(FALSE);
}

void CReportPageView::InsertChoice(const ReportRowKey& sec)
{
    // An empty list takes the choice at once, without asking the server.
    if (m_aRows.empty()) {
        m_aRows.push_back(sec);
        m_byBlockState = BLOCK_CHANGED;
        RequestData();
        return;
    }
    // Otherwise the insertion is asked of the server, and the row and index wait in m_insertRow
    // and m_nInsertPos for OnInsertAnswer. Kind 0x11 appends after the last row; kind 0x10 refers
    // to the current row.
    const int row = std::max(CurrentRow(), 0);
    const bool append = row >= static_cast<int>(m_aRows.size());
    m_insertRow = sec;
    m_nInsertPos = static_cast<int16_t>(row);
    m_nInsertKind = append ? 0x11 : 0x10;
    const ReportRowKey at = append ? m_aRows.back() : m_aRows[static_cast<std::size_t>(row)];
    std::vector<BYTE> p =
        BuildInsertRequest(Services().Securities(), append, at, m_pTable ? m_pTable->CurrentRow() : 0, sec);
    Send(p);
}

void CReportPageView::OnInsertAnswer(BYTE kind, int position, int row)
{
    // With no insertion pending, or one already answered, the answer is ignored.
    if (m_nInsertKind == 0 || m_nInsertPos < 0)
        return;
    const int at = m_nInsertPos;
    if (kind == 0x10) {
        // The position code in the answer must match the row still at the stored index. Otherwise
        // the answer is dropped and the pending insertion stays.
        if (at >= static_cast<int>(m_aRows.size()) ||
            static_cast<WORD>(position) !=
                static_cast<WORD>(InsertPositionCode(Services().Securities(), m_aRows[static_cast<std::size_t>(at)])))
            return; // the list changed under the request
        // Kind 0x10 replaces the row at the stored index with the chosen one.
        m_aRows[static_cast<std::size_t>(at)] = m_insertRow;
    } else if (kind == 0x11) {
        m_aRows.push_back(m_insertRow);
    } else {
        return;
    }
    (void)row;
    m_nInsertKind = 0;
    m_nInsertPos = -1;
    if (m_byBlockState == BLOCK_FIXED)
        m_byBlockState = BLOCK_CHANGED;
    else if (m_byBlockState == BLOCK_SAVED)
        m_byBlockState = BLOCK_CHANGED;
    // The rows changed, so the requested range starts again before the page is asked for.
    m_nReqFirst = m_nReqLast = -1;
    RequestData();
}

void CReportPageView::MoveRow(int from, int to)
{
    const int rows = static_cast<int>(m_aRows.size());
    // Both positions arrive relative to the page, and the target is clamped to the last row. With
    // top 10, from 2 and to 50 in a 30-row list, row 12 moves to row 29.
    from += m_nTopRow;
    to = std::min(to + m_nTopRow, rows - 1);
    if (from < 0 || from >= rows || to < 0 || from == to)
        return;
    const ReportRowKey r = m_aRows[static_cast<std::size_t>(from)];
    m_aRows.erase(m_aRows.begin() + from);
    m_aRows.insert(m_aRows.begin() + to, r);
    // Only a saved block becomes reordered; a changed or fixed list keeps its state.
    if (m_byBlockState == BLOCK_SAVED)
        m_byBlockState = BLOCK_REORDERED;
    // No request goes out; the table is just pointed at the new order.
    RefreshTableRows();
}

void CReportPageView::StoreSortState()
{
    // The list-kind and flag bytes are kept, the mode goes into the low byte and the sort key into
    // the third. For example, subkind 0x02000100 with mode 0x05 and key 7 becomes 0x02070105.
    m_pvInfo.dwSubKind = (m_pvInfo.dwSubKind & 0xFF00FF00u) | m_byMode | (static_cast<DWORD>(m_bySortKey) << 16);
    if (m_pTable) {
        m_pTable->m_dwSortKey = m_bySortKey;
        m_pTable->m_bSortFlags = m_byMode;
    }
}

void CReportPageView::Sort(UINT id, int key)
{
    // Cancelling brings back the page's own order by reloading its rows, then rebuilds the columns
    // for the unsorted list.
    if (id == ID_SORT_CANCEL) {
        if (!m_byMode)
            return;
        m_byMode = 0;
        m_wSortSerial = 0;
        m_bySortKey = 0;
        StoreSortState();
        LoadPageRows();
        RequestData();
        if (m_pTable)
            m_pTable->RebuildColumns(this, m_nPageRows, &m_aRows);
        RecalcLayout();
        return;
    }
    const BYTE dir = id == ID_SORT_DESC ? SORT_DESC : SORT_ASC;
    // Picking the same key and direction again changes nothing; the mode's low two bits hold the
    // direction.
    if (key == m_bySortKey && (m_byMode & 0x03) == dir)
        return;
    const BYTE previous = m_byMode;
    m_bySortKey = static_cast<BYTE>(key);
    // SortModeFor decides how the key is sorted; 0 means it cannot be sorted, and the mode and key
    // are both stored as 0.
    m_byMode = SortModeFor(key, dir);
    if (!m_byMode) {
        m_bySortKey = 0;
        StoreSortState();
        return;
    }
    StoreSortState();
    if (m_pTable)
        m_pTable->RebuildColumns(this, m_nPageRows, &m_aRows);
    // A new sort shows from the first row and forgets the last requested range.
    m_nTopRow = 0;
    m_nReqFirst = m_nReqLast = -1;
    // A local sort orders m_aRows at once and needs nothing from the server.
    if (m_byMode & SORT_LOCAL) {
        SortLocally();
        RequestData();
        return;
    }
    // A server sort of a short list (under 26 rows) or of a list without member keys is done
    // whole: every row's quotes are fetched and sorted here. A 25-row block always sorts whole.
    if (m_aRows.size() < 26 || m_aMemberKeys.empty())
        m_byMode |= SORT_WHOLE;
    StoreSortState();
    if (m_byMode & SORT_WHOLE) {
        SortLocally();
        // When the previous sort was also whole, the rows are re-sorted and shown and the mode is
        // marked sent, so no new request goes out.
        if (previous & SORT_WHOLE) {
            RefreshTableRows();
            m_byMode |= SORT_SENT;
            m_tmLastRequest = Now();
            return;
        }
    }
    // Every other case goes through AskForRows, which handles the pending sort request.
    RequestData();
}

void CReportPageView::ToggleCompoundFields()
{
    // For a category, its stored choice is flipped and the compound block list is written back
    // into the frame's user file records.
    if (ListKind() == LIST_CATEGORY) {
        ToggleCompoundBlock(m_dwCategoryId);
        StoreCompoundBlocks(Services().Frame());
    }
    // The columns are toggled only when some row has a compound-field record.
    const bool any = std::any_of(m_aRows.begin(), m_aRows.end(),
                                 [](const ReportRowKey& r) { return FindCompoundFieldRecord(r.abKey) != nullptr; });
    if (any) {
        ToggleTableFlag(SPECIAL_COMPOUND);
        return;
    }
    // nothing to show: only the page record remembers the choice
    m_pvInfo.dwSubKind ^= static_cast<DWORD>(SPECIAL_COMPOUND) << 24;
}

void CReportPageView::ChooseAsMenu(bool combinations)
{
    if (ListKind() != LIST_CATEGORY)
        return;
    std::string why;
    // A failed write is only logged.
    if (!WriteOptionMenu(Services().Paths().strBlkAttrCfg.c_str(), m_dwCategoryId, m_strCategoryParam, combinations,
                         &why))
        WriteLog(("option menu not chosen: " + why).c_str());
}

namespace {
constexpr BYTE kFuturesMarketFirst = 48;               // market bytes from here on are no stock exchange's
constexpr BYTE kSecurityTypeA = 1, kSecurityTypeB = 2; // a stock exchange's share types (the key's low nibble)
constexpr BYTE kBigDealLevelOff = 6;                   // big-order levels from here on are off
} // namespace

bool CReportPageView::HoldsShares() const
{
    // True when any row is a share: a key below the stock exchange bound whose share-type nibble
    // is A or B.
    return std::any_of(m_aRows.begin(), m_aRows.end(), [](const ReportRowKey& r) {
        const BYTE type = r.abKey[0] & 0x0F;
        return r.abKey[0] < kFuturesMarketFirst && (type == kSecurityTypeA || type == kSecurityTypeB);
    });
}

void CReportPageView::ToggleTableFlag(BYTE bit)
{
    // The flags live in dwSubKind's top byte and are toggled there first; the table's flags are
    // then taken from FlagByte below.
    m_pvInfo.dwSubKind ^= static_cast<DWORD>(bit) << 24;
    if (!m_pTable)
        return;
    m_pTable->m_bFlags = FlagByte();
    m_pTable->RebuildColumns(this, m_nPageRows, &m_aRows);
    // Toggling big orders also sends the server the new on/off state, with level 0.
    if (bit == SPECIAL_BIG_ORDERS) {
        std::vector<BYTE> p = BuildBigOrderLevelRequest((FlagByte() & SPECIAL_BIG_ORDERS) != 0, 0,
                                                        Services().Market().NextRequestSerial());
        Send(p);
    }
    m_nReqFirst = m_nReqLast = -1;
    RequestData();
    RecalcLayout();
}

bool CReportPageView::SaveBlock()
{
    // Fixed lists and lists without a user block number are not saved in place; the caller gets
    // false.
    if (m_byBlockState == BLOCK_FIXED || m_nBlockId == 0)
        return false;
    const std::string path = BlockFilePath(m_strBlockDir, static_cast<int>(m_nBlockId));
    // The rows pass through CompactBlockRows before writing. On failure the state is left
    // unchanged, so the list still counts as unsaved.
    if (!WriteBlockFile(Services().Securities(), path, CompactBlockRows(m_aRows))) {
        ShowSaveFailure("板块文件写入失败!", path);
        return false;
    }
    m_byBlockState = BLOCK_SAVED;
    return true;
}

bool CReportPageView::SaveBlockAs(const std::string& name)
{
    std::string why;
    // A negative id means CreateUserBlock refused the name, and its reason is shown as given.
    const int id = CreateUserBlock(name, Services().Paths().strBlkAttrCfg.c_str(), &why);
    if (id < 0) {
        AfxMessageBox(why.c_str());
        return false;
    }
    const std::string path = BlockFilePath(m_strBlockDir, id);
    if (!WriteBlockFile(Services().Securities(), path, CompactBlockRows(m_aRows))) {
        ShowSaveFailure("板块文件写入失败!", path);
        return false;
    }
    // From here on the list is that user block: later saves go to its file, header sets bind to
    // its number, and the menu is rebuilt to include it.
    m_nBlockId = static_cast<DWORD>(id);
    m_strBlockName = name;
    m_byBlockState = BLOCK_SAVED;
    Services().Menus().RebuildUserBlockMenu(Services().Paths());
    return true;
}

bool CReportPageView::SaveBlockIfChanged()
{
    // Only unsaved edits prompt. The result is false on Cancel, on a cancelled name dialog or on a
    // failed save, and true otherwise, including No.
    if (m_byBlockState != BLOCK_CHANGED && m_byBlockState != BLOCK_REORDERED)
        return true;
    const int a = AfxMessageBox("板块内容已经改变。\n保存吗?", MB_YESNOCANCEL);
    if (a == IDCANCEL)
        return false;
    if (a != IDYES)
        return true;
    if (m_nBlockId)
        return SaveBlock();
    // A list with no block number asks for a name and is saved as a new user block.
    CBlockNameDlg dlg(m_strBlockName);
    return dlg.DoModal() == IDOK && SaveBlockAs(dlg.m_strName);
}

void CReportPageView::UseHeaderSet(int set)
{
    // Out-of-range sets are ignored. A valid one is stored in both the table and the page record,
    // and OnInitialUpdate tries the page record's set first.
    if (!m_pTable || set < 0 || set >= HeaderSets().Count())
        return;
    m_pTable->m_nHeaderSet = static_cast<int16_t>(set);
    m_pvInfo.nColumnState = static_cast<SHORT>(set);
    m_pTable->RebuildColumns(this, m_nPageRows, &m_aRows);
    RefreshTableRows();
    RecalcLayout();
}

void CReportPageView::RestoreDefaultHeader()
{
    // The default depends on the rows and market. A user block's binding is set to -1, so the
    // block no longer names a set.
    const int set = DefaultHeaderSet(m_aRows, ListedMarket());
    m_nDefaultHeader = static_cast<WORD>(set);
    if (m_nBlockId)
        HeaderSets().SetBlockTitle(m_nBlockId, -1);
    UseHeaderSet(set);
}

namespace {

std::vector<int> TableColumns(const CSpecialTable& t)
{
    std::vector<int> out;
    // Column 0 is left out; each other column's key index is reduced to its low 12 bits, which is
    // what a stored set holds.
    for (int i = 1; i < t.ColumnCount(); ++i)
        out.push_back(t.Columns()[static_cast<std::size_t>(i)].nKeyIndex & 0xFFF);
    return out;
}

} // namespace

void CReportPageView::SaveHeader()
{
    if (!m_pTable)
        return;
    // Any flag set on the table refuses the save.
    if (m_pTable->m_bFlags) {
        AfxMessageBox("用户不能改变大单抬头!");
        return;
    }
    // Sets below SYSTEM_HEADER_SETS are the system's, and their columns can only be saved as a new
    // set.
    if (m_pTable->m_nHeaderSet < SYSTEM_HEADER_SETS) {
        AfxMessageBox("用户不能修改系统抬头,请另存抬头。");
        return;
    }
    HeaderSets().Save(m_pTable->m_nHeaderSet, TableColumns(*m_pTable));
}

void CReportPageView::SaveHeaderAs()
{
    if (!m_pTable)
        return;
    if (m_pTable->m_bFlags) {
        AfxMessageBox("用户不能改变大单抬头!");
        return;
    }
    CHeaderSaveDlg dlg;
    if (dlg.DoModal() != IDOK)
        return;
    // A negative set means nothing was saved. A new set is bound to the user block when there is
    // one, then shown.
    const int set = HeaderSets().SaveAs(dlg.m_strName, TableColumns(*m_pTable));
    if (set < 0)
        return;
    if (m_nBlockId)
        HeaderSets().SetBlockTitle(m_nBlockId, set);
    UseHeaderSet(set);
}

void CReportPageView::HeaderSettings()
{
    if (!m_pTable)
        return;
    CTitleFieldDlg dlg(Services(), m_pTable->m_nHeaderSet);
    // Cancel or a negative set leaves the list as it is; a user block whose binding cannot be
    // stored also keeps its columns.
    if (dlg.DoModal() != IDOK || dlg.m_nSet < 0)
        return;
    if (m_nBlockId && !HeaderSets().SetBlockTitle(m_nBlockId, dlg.m_nSet))
        return;
    UseHeaderSet(dlg.m_nSet);
}

BOOL CReportPageView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    switch (id) {
    case ID_SORT_DESC:
    case ID_SORT_ASC: {
        // the column under the last right click, which must be a header hit
        const int hit = m_pTable ? m_pTable->HitTest(m_ptMenu.x, m_ptMenu.y, this, 0) : 0;
        if (!(hit & HIT_HEADER))
            return TRUE;
        const int col = hit & 0xFFFF;
        // compound-field columns have no sort key
        if (col < m_pTable->ColumnCount() &&
            !(m_pTable->Columns()[static_cast<std::size_t>(col)].nKeyIndex & KEY_FORMULA))
            Sort(id, m_pTable->Columns()[static_cast<std::size_t>(col)].nKeyIndex & 0xFF);
        return TRUE;
    }
    case ID_SORT_CANCEL:
        Sort(id, 0);
        return TRUE;
    // Saving in place needs a block number; a list without one that is not fixed is saved as a new
    // named block.
    case ID_BLOCK_SAVE:
        if (m_nBlockId)
            SaveBlock();
        else if (m_byBlockState != BLOCK_FIXED) {
            CBlockNameDlg dlg(m_strBlockName);
            if (dlg.DoModal() == IDOK)
                SaveBlockAs(dlg.m_strName);
        }
        return TRUE;
    case ID_BLOCK_SAVE_AS: {
        CBlockNameDlg dlg(m_strBlockName);
        if (dlg.DoModal() == IDOK)
            SaveBlockAs(dlg.m_strName);
        return TRUE;
    }
    case ID_HEADER_DEFAULT:
        RestoreDefaultHeader();
        return TRUE;
    case ID_BIG_ORDER_FIELDS:
        // the fields follow the big-order level, and only shares have big orders: with the level off, or
        // on a list without shares to show them for, the command leaves the list as it is
        if (Services().Market().Push().nBigDealLevel >= kBigDealLevelOff)
            return TRUE;
        // Turning the columns off is always allowed; turning them on needs a share row.
        if ((FlagByte() & SPECIAL_BIG_ORDERS) || HoldsShares())
            ToggleTableFlag(SPECIAL_BIG_ORDERS);
        return TRUE;
    case ID_COMPOUND_FIELDS:
        ToggleCompoundFields();
        return TRUE;
    case ID_COMPOUND_ASSOC: {
        // the association dialog starts from the current row
        const int row = CurrentRow();
        if (row >= 0 && row < static_cast<int>(m_aRows.size()))
            CompoundFields().CompoundFieldKey = m_aRows[static_cast<std::size_t>(row)];
        // The frame's startup step opens the dialog; without a frame only the key is set.
        if (IFrameServices* f = Services().Frame())
            f->PostStartupStep(STEP_COMPOUND_ASSOC, 0);
        return TRUE;
    }
    case ID_OPTION_MENU:
        ChooseAsMenu(false);
        return TRUE;
    case ID_COMBINATION_MENU:
        ChooseAsMenu(true);
        return TRUE;
    case ID_ADD_TO_MAIN_BLOCK:
        AddCurrentRowToBlock(id, MAIN_WATCH_BLOCK);
        return TRUE;
    default:
        break;
    }
    // Each arbitrage id copies the current row's first 10 bytes into its own slot of the arbitrage
    // contracts, A for the first id and B for the last.
    if (id >= ID_ARBITRAGE_FIRST && id <= ID_ARBITRAGE_LAST) {
        const int row = CurrentRow();
        if (row >= 0 && row < static_cast<int>(m_aRows.size()))
            std::memcpy(DialogChoices().ArbContracts()[id - ID_ARBITRAGE_FIRST],
                        &m_aRows[static_cast<std::size_t>(row)], 10);
        return TRUE;
    }
    // Relative-month adds go to the main watch block, like the plain add.
    if (id >= ID_ADD_RELATIVE_FIRST && id <= ID_ADD_RELATIVE_ALL) {
        AddCurrentRowToBlock(id, MAIN_WATCH_BLOCK);
        return TRUE;
    }
    if (id >= ID_ADD_TO_BLOCK_FIRST && id <= ID_ADD_TO_BLOCK_LAST) {
        // the menu's items are the user blocks after the main one: entry (id - 33799) of the list
        const auto blocks = ReadUserBlocks(Services().Paths().strBlkAttrCfg.c_str());
        // The block list is read again here; if it now has fewer blocks than when the menu was
        // built, the id is ignored.
        const std::size_t i = id - ID_ADD_TO_BLOCK_FIRST + 1;
        if (i < blocks.size())
            AddCurrentRowToBlock(0, blocks[i].second);
        return TRUE;
    }
    return CBasePageView::OnCommand(wParam, lParam);
}

BOOL CReportPageView::OnUpdateCmdUI(CCmdUI* pCmdUI)
{
    switch (pCmdUI->m_nID) {
    case ID_SORT_CANCEL:
        // Save is enabled only when there are unsaved edits, and Save As on any list that is not
        // fixed.
        pCmdUI->Enable(m_byMode != 0);
        return TRUE;
    case ID_BLOCK_SAVE:
        pCmdUI->Enable(m_byBlockState == BLOCK_CHANGED || m_byBlockState == BLOCK_REORDERED);
        return TRUE;
    case ID_BLOCK_SAVE_AS:
        pCmdUI->Enable(m_byBlockState != BLOCK_FIXED);
        return TRUE;
    default:
        return CBasePageView::OnUpdateCmdUI(pCmdUI);
    }
}

CView* CreateReportPage(const PvInfo& rec)
{
    // The page record is set before the window exists, so OnInitialUpdate builds the list it
    // describes.
    auto* v = new CReportPageView;
    v->SetPageInfo(rec);
    return v;
}

CView* CreateStartReportPage()
{
    // the A-share list of both exchanges
    return CreateReportPage(CReportPageView::MarketPage(0x01));
}
