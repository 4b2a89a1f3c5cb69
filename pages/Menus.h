// Menus built from the text configuration files: the quote menus (lists of blocks whose items
// open the quote list of that block), the user-block menu, the ranking menus, the trading menu
// with its "MenuTrade.Cfg" part and the colour-style menu. Every generated item gets a command id
// from a running counter and a record that ties the command to its block.
#pragma once
class QWidget; // used by platform/ui/Menu.h
struct PROGRAMPATHS;
#include "platform/core/Resource.h"
#include "platform/ui/Menu.h"
#include "platform/core/String.h"
#include "platform/core/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

struct MenuBlockEntry {
    DWORD dwCmdId;
    DWORD dwBlockId;
    BYTE cKind;       // the line's letter; 'X' is kept as 'Z'
    CString strParam; // the line's text after its first blank, or the [Stock] value
    HMENU hMenu;      // the menu that holds the item
    CString strText;  // the item's text (for items that reuse it)
};

constexpr DWORD BLOCK_ID_UNKNOWN = 10000;

// the sort table: the column a ranked list of the menu is sorted by, per list (block) id
#pragma pack(push, 1)
struct SortTableEntry {
    DWORD dwParam;
    WORD wColumn;
};
#pragma pack(pop)
static_assert(sizeof(SortTableEntry) == 6);

class CMenuSet {
public:
    CMenuSet() = default;
    ~CMenuSet();
    CMenuSet(const CMenuSet&) = delete;
    CMenuSet& operator=(const CMenuSet&) = delete;

    // builds every generated menu into the frame's menu bar (nothing without "Menu.Cfg")
    void BuildMenus(const PROGRAMPATHS& paths, CMenu* pFrameMenu);
    void AddMenuSection(const PROGRAMPATHS& paths, const std::vector<std::string>& keys,
                        const std::vector<std::string>& values, CMenu* pMenu);
    void AddBlockItems(const std::vector<std::string>& names, const std::vector<std::string>& params, CMenu* pMenu,
                       char letter, DWORD firstBlockId);
    void AddCheckListMenu(const PROGRAMPATHS& paths, CMenu* pMenu, const std::string& section, bool bTop);
    void RebuildUserBlockMenu(const PROGRAMPATHS& paths);
    // the trade menu's "MenuTrade.Cfg" items (ID_TRADE_MENU_FIRST + i) replaced by the file's list
    void RebuildTradePrograms(const PROGRAMPATHS& paths);
    // writes back "NewBlkId" when it changed and frees every record and generated menu
    void FreeMenus(const PROGRAMPATHS& paths);

    MenuBlockEntry* FindMenuBlockEntryByKey(DWORD cmdId) const;
    MenuBlockEntry* FindMenuBlockEntry(DWORD blockId) const;
    int MenuBlockIndex(DWORD cmdId) const;
    DWORD BlockIdToMenuId(DWORD id, MenuBlockEntry** ppEntry) const;
    DWORD MenuIdToBlockId(DWORD cmdId) const;
    // block id of a [BlkId] name, case-insensitive; BLOCK_ID_UNKNOWN when absent
    DWORD BlockIdByName(const std::string& name) const;
    bool HasBlockName(const std::string& name) const;
    // text of the hot key of a block, "" when it has none
    std::string HotKeyText(DWORD blockId) const;
    // the sort table's column of a list id, -1 when it has none; filled from the ranking lines of
    // "Menu.Cfg" [沪深排行] whose letter is followed by a column number ("s 15")
    int SortColumnOf(DWORD param) const;
    const std::vector<SortTableEntry>& SortTable() const { return m_aSortTable; }

    const std::vector<std::unique_ptr<MenuBlockEntry>>& Entries() const { return m_aEntries; }
    int ColorStyleCount() const { return m_nColorStyles; }
    UINT TradeF12Command() const { return m_nTradeF12; }
    DWORD NextBlockId() const { return m_dwNewBlkId; }
    void SetNextBlockId(DWORD id) { m_dwNewBlkId = id; }
    CMenu* QuoteMenu() const { return m_pQuoteMenu; }
    CMenu* UserBlockMenu() const { return m_pUserBlockMenu; }

    // handle of the menu item added for a user block (the keyboard wizard lists them)
    std::vector<std::string> m_aBlockNames;
    std::vector<DWORD> m_aBlockIds;
    std::vector<DWORD> m_aHotKeyIds;
    std::vector<std::string> m_aHotKeyTexts;
    std::vector<std::string> m_aStockNames;
    std::vector<std::string> m_aStockBytes;
    bool m_bExternalTrade = false;

private:
    CMenu* NewPopup();
    void AddBlockItem(CMenu* pMenu, const std::string& text, DWORD blockId, char letter, const std::string& param,
                      UINT cmdId);
    void FillUserBlocks(const PROGRAMPATHS& paths);
    void FillTradePrograms(const PROGRAMPATHS& paths);
    std::string BlockItemText(const std::string& name, DWORD blockId) const;

    std::vector<std::unique_ptr<MenuBlockEntry>> m_aEntries;
    std::vector<SortTableEntry> m_aSortTable;
    std::vector<std::unique_ptr<CMenu>> m_aPopups; // generated popups, deleted at shutdown
    CMenu* m_pFrameMenu = nullptr;
    CMenu* m_pQuoteMenu = nullptr;
    CMenu* m_pUserBlockMenu = nullptr;
    CMenu* m_pTradeMenu = nullptr;
    UINT m_nNextId = ID_QUOTE_MENU_FIRST;
    UINT m_nNextUserId = ID_USER_BLOCK_FIRST;
    UINT m_nTradeF12 = 0;
    int m_nColorStyles = 0;
    int m_nDepth = 0;
    DWORD m_dwNewBlkId = 5000;
    DWORD m_dwNewBlkIdSaved = 5000;
};

// the program's menu blocks (GUI thread)
CMenuSet& MenuSet();

struct PvInfo;
// The title of a quote list or ranking page: the market's name, or the text of the menu item that
// opens the list (cut before its tab); empty for other pages.
std::string GetPageTitle(const PvInfo& rec);

// the hot key of a "BlkAttr.cfg" [HotKey] value "text key" (written by the hot-key dialog)
std::string HotKeyOfValue(const std::string& value);
