/*
 * Passes a quote table's price double-click to the frame's trade bar. It does nothing when there
 * is no bar or key, when the double-click setting is above 2, or when the key's first byte lies
 * outside 0x30..0x3F.
 */
#include "pages/TradeBarWindow.h"

#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"

void QuickOrderFromQuote(IFrameServices* f, int side, const BYTE* rowKey10, int flag)
{
    ITradeBarWindow* bar = f ? f->TradeBarWindow() : nullptr;
    if (!bar || !rowKey10)
        return;
    // "双击买卖价调": 1 the built-in ticket, 2 an external program, 3 switched off
    if (f->Settings().nSelTradeWay > 2)
        return;
    if (rowKey10[0] < 0x30 || rowKey10[0] > 0x3F)
        return;
    bar->QuickOrderFromQuote(side, rowKey10, flag);
}
