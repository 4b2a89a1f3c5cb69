// What moves the pages of the page area. The frame runs these commands; its key table, the pages'
// menus, the lists' double clicks and the charts ask for them by name.
#pragma once
#include "platform/core/WinTypes.h"

// to a page: wParam a page command it runs after the sender, lParam its repeat count and flags
constexpr UINT WM_PAGE_COMMAND = WM_APP + 0x2E3;

class IFrameServices;

enum class PageCommand {
    OpenSelection, // the linked security's page (Enter)
    GoBack,        // back through the pane's history (Esc)
    PreviousRow,   // the row before in the list the page came from (PageUp)
    NextRow,       // the row after (PageDown)
    PreviousKind,  // the page kind before in the cycle (Home)
    NextKind,      // the page kind after; the small trend (End)
    Deals,         // the deals page (F1)
    OtherDeals,    // the other deals page (F2)
    ToggleChart,   // intraday <-> K-line chart (F5)
    NextPeriod,    // a chart's next period (F8)
    Information,   // the security's information (F10)
    RowsUp,        // the rows up by the command's count (Up; the wheel away from the user)
    RowsDown,      // the rows down by the command's count (Down; the wheel towards the user)
    UserBlock,     // the quote list of the default user block (F6)
    OtherExchange, // the other exchange's index list (F7)
    Enlarge,       // the page over the whole page area and back (F11)
    TradeTerminal, // the trade terminal (F12)
};

class IPageCommands {
public:
    virtual ~IPageCommands() = default;
    // false when the command had nothing to act on
    virtual bool RunPageCommand(PageCommand c) = 0;
};

// the command a frame key asks for; false for a key that asks for none
bool PageCommandOfKey(UINT vk, PageCommand& c);
// runs a command on the frame's pages; false when there is no frame or it had nothing to act on
bool RunFramePageCommand(IFrameServices* frame, PageCommand c);
// the same, after the asking handler returned (the command may replace the asking page)
bool PostFramePageCommand(IFrameServices* frame, PageCommand c);
