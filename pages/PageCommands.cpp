/*
 * Maps frame keys to page commands through a fixed table and hands a command to the frame, either
 * run at once or posted to run later.
 */
#include "pages/PageCommands.h"
#include "pages/FrameServices.h"
#include "pages/core/PageInfo.h"
#include "platform/core/Message.h"
#include "platform/ui/App.h"
#include "platform/ui/AppFrame.h"

namespace {

struct CommandKey {
    PageCommand command;
    UINT key;
};

// Scanned linearly; each key appears once, and keys absent here, such as F3, F4 and F9, give no
// command.
constexpr CommandKey kCommandKeys[] = {
    {PageCommand::OpenSelection, VK_RETURN},
    {PageCommand::GoBack, VK_ESCAPE},
    {PageCommand::PreviousRow, VK_PRIOR},
    {PageCommand::NextRow, VK_NEXT},
    {PageCommand::PreviousKind, VK_HOME},
    {PageCommand::NextKind, VK_END},
    {PageCommand::Deals, VK_F1},
    {PageCommand::OtherDeals, VK_F2},
    {PageCommand::ToggleChart, VK_F5},
    {PageCommand::NextPeriod, VK_F8},
    {PageCommand::Information, VK_F10},
    {PageCommand::RowsUp, VK_UP},
    {PageCommand::RowsDown, VK_DOWN},
    {PageCommand::UserBlock, VK_F6},
    {PageCommand::OtherExchange, VK_F7},
    {PageCommand::Enlarge, VK_F11},
    {PageCommand::TradeTerminal, VK_F12},
};

} // namespace

bool PageCommandOfKey(UINT vk, PageCommand& c)
{
    for (const CommandKey& k : kCommandKeys)
        if (k.key == vk) {
            c = k.command;
            return true;
        }
    return false;
}

bool RunFramePageCommand(IFrameServices* frame, PageCommand c)
{
    IPageCommands* commands = frame ? frame->PageCommands() : nullptr;
    // False also when there is no frame or it offers no command handler.
    return commands && commands->RunPageCommand(c);
}

bool PostFramePageCommand(IFrameServices* frame, PageCommand c)
{
    CWnd* w = frame ? frame->FrameWnd() : nullptr;
    // The command rides in wParam with lParam 0; false without a frame window or when posting
    // fails.
    return w && w->PostMessage(WM_PAGE_COMMAND, static_cast<WPARAM>(c), 0);
}
