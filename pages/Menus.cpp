/*
 * Builds the frame's quote, ranking, trade and colour-style menus from the INI sections of
 * "Menu.Cfg", the block-id file, "BlkAttr.cfg" and "MenuTrade.Cfg". The single CMenuSet owns every
 * popup it creates and records each block item as a MenuBlockEntry (command id, block id, kind
 * letter, parameter, owning menu handle, text), which later maps commands to blocks and back.
 * BuildMenus has to run first: it loads the block name/id and hot-key tables that the section
 * fillers consult, hands out command ids one after another from m_nNextId, and sets the trade and
 * user-block menus that the Rebuild methods refill. FreeMenus writes back a changed "NewBlkId",
 * then drops every entry, sort column and popup.
 */
#include "pages/Menus.h"

#include "market/PageCommands.h"
#include "pages/MainFrameFiles.h"
#include "pages/core/ProgramPaths.h"
#include "pages/SysControl.h"
#include "platform/core/FileIO.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <strings.h>

CMenuSet& MenuSet()
{
    // A function-local static, so it is built on the first call and the whole program shares this
    // one set.
    static CMenuSet s_menus;
    return s_menus;
}

namespace {

// A value must begin with one of these characters to become a block item in AddMenuSection; '~'
// reuses an entry made earlier instead of adding one.
const char kBlockLetters[] = "ABDFGJKLMNPXZbcdefm~";

std::string Cfg(const CString& s) { return s.c_str(); }

std::vector<std::string> Keys(const std::string& section, const std::string& file)
{
    return IniSectionKeys(section, file);
}
std::vector<std::string> Values(const std::string& section, const std::string& file)
{
    return IniSectionValues(section, file);
}

// the two words of a "%s%s" value; false when the second is missing
bool TwoWords(const std::string& v, std::string& a, std::string& b)
{
    // The widths keep each sscanf write inside its 256-byte buffer.
    char w1[256] = {}, w2[256] = {};
    if (std::sscanf(v.c_str(), "%255s%255s", w1, w2) != 2)
        return false;
    a = w1;
    b = w2;
    return true;
}

} // namespace

// Trailing blanks go first, so "Quote F3  " becomes "Quote F3" and yields "F3"; "F3" yields "F3"
// and an empty value yields "".
std::string HotKeyOfValue(const std::string& value)
{
    // "text key": the key is the last word (a value of one word is the key alone)
    std::string v = value;
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.pop_back();
    const std::size_t blank = v.find_last_of(" \t");
    return blank == std::string::npos ? v : v.substr(blank + 1);
}

CMenuSet::~CMenuSet() = default;

// The set keeps each CMenu in a unique_ptr, so the returned pointer stays valid until FreeMenus
// clears m_aPopups; growing the vector moves only the pointers.
CMenu* CMenuSet::NewPopup()
{
    auto p = std::make_unique<CMenu>();
    p->CreatePopupMenu();
    CMenu* raw = p.get();
    m_aPopups.push_back(std::move(p));
    return raw;
}

// Case-insensitive linear search in which the first of any duplicate names wins. BLOCK_ID_UNKNOWN
// also comes back for a listed name whose id was padded to that value, which is why HasBlockName
// exists.
DWORD CMenuSet::BlockIdByName(const std::string& name) const
{
    for (std::size_t i = 0; i < m_aBlockNames.size(); ++i)
        if (strcasecmp(m_aBlockNames[i].c_str(), name.c_str()) == 0)
            return m_aBlockIds[i];
    return BLOCK_ID_UNKNOWN;
}

bool CMenuSet::HasBlockName(const std::string& name) const
{
    for (const std::string& n : m_aBlockNames)
        if (strcasecmp(n.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

std::string CMenuSet::HotKeyText(DWORD blockId) const
{
    for (std::size_t i = 0; i < m_aHotKeyIds.size(); ++i)
        if (m_aHotKeyIds[i] == blockId)
            return m_aHotKeyTexts[i];
    return {};
}

// For a block whose hot key is "F6", the name "X" becomes "X\tF6", so the key shows in the menu's
// accelerator column.
std::string CMenuSet::BlockItemText(const std::string& name, DWORD blockId) const
{
    std::string hk = HotKeyText(blockId);
    return hk.empty() ? name : name + "\t" + hk;
}

// Kind 'X' is stored as 'Z'. hMenu records the menu holding the item so RebuildUserBlockMenu can
// find its entries.
void CMenuSet::AddBlockItem(CMenu* pMenu, const std::string& text, DWORD blockId, char letter, const std::string& param,
                            UINT cmdId)
{
    pMenu->AppendMenu(MF_STRING, cmdId, text.c_str());
    auto e = std::make_unique<MenuBlockEntry>();
    e->dwCmdId = cmdId;
    e->dwBlockId = blockId;
    e->cKind = static_cast<BYTE>(letter == 'X' ? 'Z' : letter);
    e->strParam = param.c_str();
    e->hMenu = pMenu->m_hMenu;
    e->strText = text.c_str();
    m_aEntries.push_back(std::move(e));
}

void CMenuSet::AddMenuSection(const PROGRAMPATHS& paths, const std::vector<std::string>& keys,
                              const std::vector<std::string>& values, CMenu* pMenu)
{
    // a section that names itself (or a loop of sections) must not recurse without end
    if (m_nDepth > 16)
        return;
    // Keys and values pair by position, and the shorter list ends the loop.
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        const std::string& key = keys[i];
        const std::string& v = values[i];
        if (v.empty())
            continue;
        const char c = v[0];
        // Only values whose first character lies in the ASCII range '-' to '~' take part.
        if (c < '-' || c > '~')
            continue;
        if (c == '-') {
            pMenu->AppendMenu(MF_SEPARATOR);
            continue;
        }
        // For "T sub" the second word names another section of Menu.Cfg, which fills a new submenu
        // shown under the key; a value with one word is skipped.
        if (c == 'T') {
            std::string w1, w2;
            if (!TwoWords(v, w1, w2))
                continue;
            CMenu* sub = NewPopup();
            ++m_nDepth;
            AddMenuSection(paths, Keys(w2, Cfg(paths.strMenuCfg)), Values(w2, Cfg(paths.strMenuCfg)), sub);
            --m_nDepth;
            pMenu->AppendMenu(MF_POPUP, sub->m_hMenu, key.c_str());
            continue;
        }
        if (!std::strchr(kBlockLetters, c))
            continue;
        // A block value needs a blank after its letter, so "Z 12" gives the parameter "12", while
        // "Z" alone is skipped.
        std::size_t blank = v.find(' ', 1);
        if (v.size() < 2 || blank == std::string::npos)
            continue;
        // A key missing from the block table only raises a message. Its id stays BLOCK_ID_UNKNOWN,
        // which passes the check below, so the item is still added; only larger ids are skipped.
        DWORD id = BlockIdByName(key);
        if (id == BLOCK_ID_UNKNOWN && !HasBlockName(key))
            AfxMessageBox(("Menu Init2 Fail! Not found BlkID By BlkName: " + key).c_str());
        if (id > BLOCK_ID_UNKNOWN)
            continue;
        // '~' appends another item with the command id and text of the first entry already made
        // for that block, without a new entry, so that block must have been added earlier in the
        // build.
        if (c == '~') {
            MenuBlockEntry* e = FindMenuBlockEntry(id);
            if (!e) {
                AfxMessageBox("Menu Init Fail!");
                continue;
            }
            pMenu->AppendMenu(MF_STRING, e->dwCmdId, e->strText.c_str());
            continue;
        }
        // Each new item takes the next command id of the running sequence.
        AddBlockItem(pMenu, BlockItemText(key, id), id, c, v.substr(blank + 1), m_nNextId++);
    }
}

void CMenuSet::AddBlockItems(const std::vector<std::string>& names, const std::vector<std::string>& params,
                             CMenu* pMenu, char letter, DWORD firstBlockId)
{
    // Block ids run on from firstBlockId, one per name. With first id 100 and three names, the
    // items get 100, 101 and 102, and an appended A-share item gets 103. Missing parameters are
    // empty.
    DWORD id = firstBlockId;
    for (std::size_t i = 0; i < names.size(); ++i, ++id)
        AddBlockItem(pMenu, BlockItemText(names[i], id), id, letter, i < params.size() ? params[i] : std::string(),
                     m_nNextId++);
    // a ranking submenu ends with both exchanges' A shares, unless [Stock] lists them already (by
    // either width of the letter): the submenu names each list once
    const auto bothAShares = [](std::string n) {
        for (std::size_t at; (at = n.find("Ａ")) != std::string::npos;)
            n.replace(at, std::strlen("Ａ"), "A");
        return n == "沪深A股";
    };
    // Only ranking submenus (letter 'r') get the extra A-share item.
    if (letter == 'r' && std::none_of(names.begin(), names.end(), bothAShares)) {
        pMenu->AppendMenu(MF_SEPARATOR);
        AddBlockItem(pMenu, "沪深Ａ股", id, letter, "1", m_nNextId++);
    }
}

void CMenuSet::AddCheckListMenu(const PROGRAMPATHS& paths, CMenu* pMenu, const std::string& section, bool bTop)
{
    if (m_nDepth > 16)
        return;
    const std::string file = Cfg(paths.strBlkIdSysCfg);
    std::vector<std::string> keys = Keys(section, file), values = Values(section, file);
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        const std::string& key = keys[i];
        const std::string& v = values[i];
        // An '@' value opens a submenu whose section is named by the whole value, '@' included.
        // Its id is the number after '@' (strtoul stops at the first non-digit).
        if (!v.empty() && v[0] == '@') {
            DWORD id = static_cast<DWORD>(std::strtoul(v.c_str() + 1, nullptr, 10));
            // Below the top level, ids above BLOCK_ID_UNKNOWN are skipped, and each submenu starts
            // with a "总汇" item carrying the digits as its parameter, then a separator.
            if (!bTop && id > BLOCK_ID_UNKNOWN)
                continue;
            CMenu* sub = NewPopup();
            if (!bTop) {
                AddBlockItem(sub, BlockItemText(key + " 总汇", id), id, 'H', v.substr(1), m_nNextId++);
                sub->AppendMenu(MF_SEPARATOR);
            }
            ++m_nDepth;
            AddCheckListMenu(paths, sub, v, false);
            --m_nDepth;
            pMenu->AppendMenu(MF_POPUP, sub->m_hMenu, key.c_str());
            continue;
        }
        // A plain value is the decimal block id and also becomes the item's parameter.
        DWORD id = static_cast<DWORD>(std::strtoul(v.c_str(), nullptr, 10));
        if (id > BLOCK_ID_UNKNOWN)
            continue;
        AddBlockItem(pMenu, BlockItemText(key, id), id, 'Z', v, m_nNextId++);
    }
}

void CMenuSet::FillUserBlocks(const PROGRAMPATHS& paths)
{
    const std::string attr = Cfg(paths.strBlkAttrCfg);
    std::vector<std::string> keys = Keys("UserBlock", attr), values = Values("UserBlock", attr);
    // Ids restart at ID_USER_BLOCK_FIRST on each fill, so a rebuild hands out the same command ids
    // again.
    m_nNextUserId = ID_USER_BLOCK_FIRST;
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        DWORD id = static_cast<DWORD>(std::strtoul(values[i].c_str(), nullptr, 10));
        AddBlockItem(m_pUserBlockMenu, BlockItemText(keys[i], id), id, 'Z', values[i], m_nNextUserId++);
    }
    // The separator appears only when there are user blocks; the "new block" item always comes
    // last.
    if (!keys.empty())
        m_pUserBlockMenu->AppendMenu(MF_SEPARATOR);
    m_pUserBlockMenu->AppendMenu(MF_STRING, ID_BLOCK_NEW, "新建空白自选板");
}

void CMenuSet::BuildMenus(const PROGRAMPATHS& paths, CMenu* pFrameMenu)
{
    // m_pFrameMenu is set even when the checks below stop the build.
    m_pFrameMenu = pFrameMenu;
    const std::string menuCfg = Cfg(paths.strMenuCfg);
    if (!pFrameMenu || !FileExists(menuCfg))
        return;
    m_bExternalTrade = GetPrivateProfileInt("System", "外挂", 0, Cfg(paths.strProfile)) != 0;
    const std::string attr = Cfg(paths.strBlkAttrCfg);
    // 5000 is the default when "BlkAttr.cfg" has no NewBlkId. The saved copy lets FreeMenus write
    // the value only when it changed.
    int nb = 5000;
    ReadIniInt("System", "NewBlkId", &nb, attr.c_str(), 5000);
    m_dwNewBlkId = m_dwNewBlkIdSaved = static_cast<DWORD>(nb);

    m_aBlockNames = Keys("BlkId", Cfg(paths.strBlkIdSysCfg));
    m_aBlockIds.clear();
    for (const std::string& v : Values("BlkId", Cfg(paths.strBlkIdSysCfg)))
        m_aBlockIds.push_back(static_cast<DWORD>(std::strtoul(v.c_str(), nullptr, 10)));
    // Names and ids pair by position: missing ids are padded with BLOCK_ID_UNKNOWN and surplus ids
    // are dropped.
    m_aBlockIds.resize(m_aBlockNames.size(), BLOCK_ID_UNKNOWN);
    m_aHotKeyIds.clear();
    m_aHotKeyTexts.clear();
    {
        // [HotKey] keys are decimal block ids; HotKeyOfValue keeps only the last word of each
        // value.
        std::vector<std::string> k = Keys("HotKey", attr), v = Values("HotKey", attr);
        for (std::size_t i = 0; i < k.size() && i < v.size(); ++i) {
            m_aHotKeyIds.push_back(static_cast<DWORD>(std::strtoul(k[i].c_str(), nullptr, 10)));
            m_aHotKeyTexts.push_back(HotKeyOfValue(v[i]));
        }
    }

    // the quote menu
    m_pQuoteMenu = NewPopup();
    // Every block item added during BuildMenus, apart from user blocks, takes its command id
    // upward from here.
    m_nNextId = ID_QUOTE_MENU_FIRST;
    AddMenuSection(paths, Keys("报价菜单", menuCfg), Values("报价菜单", menuCfg), m_pQuoteMenu);
    // The positions 2, 3 and 7, and GetSubMenu(6) below, count the frame menu as it stands after
    // the earlier insertions.
    pFrameMenu->InsertMenu(2, MF_BYPOSITION | MF_POPUP, m_pQuoteMenu->m_hMenu, "行情报价");

    m_pUserBlockMenu = NewPopup();
    FillUserBlocks(paths);
    m_pQuoteMenu->AppendMenu(MF_POPUP, m_pUserBlockMenu->m_hMenu, "自选板块");
    m_pQuoteMenu->AppendMenu(MF_SEPARATOR);
    m_pQuoteMenu->AppendMenu(MF_SEPARATOR);

    // The [Stock] lists are kept because each ranking submenu lists them again.
    m_aStockNames = Keys("Stock", menuCfg);
    m_aStockBytes = Values("Stock", menuCfg);
    CMenu* pClass = NewPopup();
    AddBlockItems(m_aStockNames, m_aStockBytes, pClass, 'm', BlockIdByName("沪深分类股"));
    m_pQuoteMenu->AppendMenu(MF_POPUP, pClass->m_hMenu, "沪深分类股");
    m_pQuoteMenu->AppendMenu(MF_SEPARATOR);
    AddMenuSection(paths, Keys("沪深可调", menuCfg), Values("沪深可调", menuCfg), m_pQuoteMenu);
    AddCheckListMenu(paths, m_pQuoteMenu, "ChkStkBlk", true);

    // rankings
    CMenu* pRank = NewPopup();
    {
        std::vector<std::string> k = Keys("沪深排行", menuCfg), v = Values("沪深排行", menuCfg);
        for (std::size_t i = 0; i < k.size() && i < v.size(); ++i) {
            if (v[i].empty())
                continue;
            if (v[i][0] == '-') {
                pRank->AppendMenu(MF_SEPARATOR);
                continue;
            }
            CMenu* sub = NewPopup();
            // Marks where this submenu's entries begin, so that only they receive the sort column.
            const std::size_t first = m_aEntries.size();
            AddBlockItems(m_aStockNames, m_aStockBytes, sub, v[i][0], BlockIdByName(k[i]));
            // a column after the letter sorts every list of the submenu by it
            const std::string col = v[i].substr(1);
            // A value "r12" gives the column 12 and one sort entry for each block id of the
            // submenu. "r" adds nothing, and "r-1" or a column above 0xFFFF is rejected by the
            // loop's guard.
            if (col.find_first_of("0123456789") != std::string::npos) {
                const long n = std::strtol(col.c_str(), nullptr, 10);
                for (std::size_t e = first; n >= 0 && n <= 0xFFFF && e < m_aEntries.size(); ++e)
                    m_aSortTable.push_back({m_aEntries[e]->dwBlockId, static_cast<WORD>(n)});
            }
            pRank->AppendMenu(MF_POPUP, sub->m_hMenu, k[i].c_str());
        }
    }
    pFrameMenu->InsertMenu(3, MF_BYPOSITION | MF_POPUP, pRank->m_hMenu, "沪深排行");

    // trading
    CMenu* pTrade = NewPopup();
    pTrade->AppendMenu(MF_STRING, ID_TRADE_TERMINAL, "Velmar交易师");
    pTrade->AppendMenu(MF_SEPARATOR);
    pTrade->AppendMenu(MF_STRING, ID_DBLCLICK_TRADER, "双击买卖价调:1.Velmar交易师");
    // The double-click choices are numbered 1-3 with external trading and 1-2 without it.
    if (m_bExternalTrade) {
        pTrade->AppendMenu(MF_STRING, ID_DBLCLICK_EXTERNAL, "             2.外挂交易");
        pTrade->AppendMenu(MF_STRING, ID_DBLCLICK_OFF, "             3.禁用");
    } else {
        pTrade->AppendMenu(MF_STRING, ID_DBLCLICK_OFF, "             2.禁用");
    }
    pTrade->AppendMenu(MF_SEPARATOR);
    pTrade->AppendMenu(MF_STRING, ID_FLASH_HAND, "启用闪电手");
    pTrade->AppendMenu(MF_STRING, ID_ONE_KEY_SWITCH, "一键下单");
    pTrade->AppendMenu(MF_STRING, ID_IGNORE_ORDER_REFRESH, "忽略委托、成交刷新");
    // the group import has no other way in
    pTrade->AppendMenu(MF_STRING, ID_IMPORT_GROUP_ACCOUNTS, "组帐户信息导入");
    if (m_bExternalTrade)
        pTrade->AppendMenu(MF_STRING, ID_EXTERNAL_ORDER_SETUP, "外挂下单程序设置");
    // This must be set before FillTradePrograms, which appends to it.
    m_pTradeMenu = pTrade;
    FillTradePrograms(paths);
    pFrameMenu->InsertMenu(7, MF_BYPOSITION | MF_POPUP, pTrade->m_hMenu, "交易");

    // colour styles
    CMenu* pColors = NewPopup();
    std::vector<std::string> styles = Keys("颜色风格", menuCfg);
    // Styles take consecutive ids from ID_COLOR_STYLE_FIRST, and their count is kept in
    // m_nColorStyles. The popup is added only when the frame menu has a seventh submenu.
    for (std::size_t i = 0; i < styles.size(); ++i)
        pColors->AppendMenu(MF_STRING, ID_COLOR_STYLE_FIRST + static_cast<UINT>(i), styles[i].c_str());
    m_nColorStyles = static_cast<int>(styles.size());
    if (CMenu* seventh = pFrameMenu->GetSubMenu(6))
        seventh->AppendMenu(MF_POPUP, pColors->m_hMenu, "颜色风格");
}

void CMenuSet::FillTradePrograms(const PROGRAMPATHS& paths)
{
    const std::string tradeCfg = Cfg(paths.strHomeDir) + "MenuTrade.Cfg";
    std::vector<std::string> k = Keys("交易", tradeCfg);
    // m_nTradeF12 stays 0 when "MenuTrade.Cfg" lists no programs; otherwise it holds the first
    // program's id.
    m_nTradeF12 = 0;
    if (k.empty())
        return;
    m_nTradeF12 = ID_TRADE_MENU_FIRST;
    m_pTradeMenu->AppendMenu(MF_SEPARATOR);
    // Keys beyond ID_TRADE_MENU_LAST get no item.
    for (std::size_t i = 0; i < k.size() && ID_TRADE_MENU_FIRST + i <= ID_TRADE_MENU_LAST; ++i)
        m_pTradeMenu->AppendMenu(MF_STRING, ID_TRADE_MENU_FIRST + static_cast<UINT>(i), k[i].c_str());
}

void CMenuSet::RebuildTradePrograms(const PROGRAMPATHS& paths)
{
    if (!m_pTradeMenu)
        return;
    // the programs and their separator close the menu
    int n = m_pTradeMenu->GetMenuItemCount();
    // Deleting from the end keeps the remaining positions valid; the loop stops at the first item
    // outside the program id range.
    while (n > 0) {
        const UINT id = m_pTradeMenu->GetMenuItemID(n - 1);
        if (id < ID_TRADE_MENU_FIRST || id > ID_TRADE_MENU_LAST)
            break;
        m_pTradeMenu->DeleteMenu(static_cast<UINT>(--n), MF_BYPOSITION);
    }
    // The item with id 0 just above the programs is the separator FillTradePrograms added.
    if (n > 0 && m_pTradeMenu->GetMenuItemID(n - 1) == 0)
        m_pTradeMenu->DeleteMenu(static_cast<UINT>(n - 1), MF_BYPOSITION);
    FillTradePrograms(paths);
}

void CMenuSet::RebuildUserBlockMenu(const PROGRAMPATHS& paths)
{
    if (!m_pUserBlockMenu)
        return;
    // Erasing backwards keeps the unvisited indices valid. Entries are matched by the handle of
    // the menu holding them.
    for (std::size_t i = m_aEntries.size(); i-- > 0;)
        if (m_aEntries[i]->hMenu == m_pUserBlockMenu->m_hMenu)
            m_aEntries.erase(m_aEntries.begin() + static_cast<std::ptrdiff_t>(i));
    for (int n = m_pUserBlockMenu->GetMenuItemCount(); n-- > 0;)
        m_pUserBlockMenu->DeleteMenu(static_cast<UINT>(n), MF_BYPOSITION);
    FillUserBlocks(paths);
}

void CMenuSet::FreeMenus(const PROGRAMPATHS& paths)
{
    // NewBlkId is written only when it differs from the value read in BuildMenus.
    if (m_dwNewBlkId != m_dwNewBlkIdSaved)
        WriteIniString("System", "NewBlkId", std::to_string(m_dwNewBlkId).c_str(), paths.strBlkAttrCfg.c_str());
    m_dwNewBlkIdSaved = m_dwNewBlkId;
    m_aEntries.clear();
    m_aSortTable.clear();
    // Clearing the popups destroys the CMenu objects. The pointers are nulled next, so the Rebuild
    // methods return early until the next BuildMenus.
    m_aPopups.clear();
    m_pQuoteMenu = m_pUserBlockMenu = m_pTradeMenu = nullptr;
    m_pFrameMenu = nullptr;
}

// The first entry wins. Items added by '~' share a command id but have no entry of their own.
MenuBlockEntry* CMenuSet::FindMenuBlockEntryByKey(DWORD cmdId) const
{
    for (const auto& e : m_aEntries)
        if (e->dwCmdId == cmdId)
            return e.get();
    return nullptr;
}

// The first entry wins. Ranking submenus starting at nearby ids can give one block id several
// entries.
MenuBlockEntry* CMenuSet::FindMenuBlockEntry(DWORD blockId) const
{
    for (const auto& e : m_aEntries)
        if (e->dwBlockId == blockId)
            return e.get();
    return nullptr;
}

int CMenuSet::MenuBlockIndex(DWORD cmdId) const
{
    for (std::size_t i = 0; i < m_aEntries.size(); ++i)
        if (m_aEntries[i]->dwCmdId == cmdId)
            return static_cast<int>(i);
    return -1;
}

// Bit 0x40000000, the value of TAB_SUBMENU, is cleared first, so 0x40000065 is looked up as 0x65.
// Without an entry the stripped id comes back and *ppEntry is null.
DWORD CMenuSet::BlockIdToMenuId(DWORD id, MenuBlockEntry** ppEntry) const
{
    id &= ~0x40000000u;
    MenuBlockEntry* e = FindMenuBlockEntry(id);
    if (ppEntry)
        *ppEntry = e;
    return e ? e->dwCmdId : id;
}

int CMenuSet::SortColumnOf(DWORD param) const
{
    // Returns the first column recorded for the value by BuildMenus's ranking loop, or -1 when
    // there is none.
    for (const SortTableEntry& e : m_aSortTable)
        if (e.dwParam == param)
            return e.wColumn;
    return -1;
}

std::string GetPageTitle(const PvInfo& rec)
{
    // The text found includes any "\t" hot-key suffix that BlockItemText added; a block with no
    // entry gives "".
    auto menuText = [](DWORD param) -> std::string {
        for (const auto& e : MenuSet().Entries())
            if (e->dwBlockId == param)
                return e->strText.c_str();
        return "";
    };
    return BuildPageTitle(rec, &GetMarketName, menuText);
}

DWORD CMenuSet::MenuIdToBlockId(DWORD cmdId) const
{
    // Gives 0 when the command belongs to no block item.
    MenuBlockEntry* e = FindMenuBlockEntryByKey(cmdId);
    return e ? e->dwBlockId : 0;
}
