// The trade bar as the frame sees it: docked at the bottom of the frame over the frame's trading
// engine. The trading window library provides it; the program registers its factory.
#pragma once
#include "platform/core/WinTypes.h"

#include <functional>
#include <memory>

class CPageServices;
class IFrameServices;

// The quick-order bar's check boxes as QuickOrderEntry takes them.
enum : BYTE {
    QO_HEDGE = 0x01, // "套保": a hedging order
    QO_FAK = 0x02,   // "FAK": filled at once or cancelled
};

class ITradeBarWindow {
public:
    virtual ~ITradeBarWindow() = default;
    virtual bool IsBarVisible() = 0;
    virtual void ShowBar(bool show) = 0;
    virtual bool AnyAccountLoggedIn() = 0;
    // The trade login (dialog, then the account's link).
    virtual void StartLogin() = 0;
    // The group-account import (a text file chosen by the user into a group file).
    virtual void ImportGroupAccounts() = 0;
    // The frame is asked to close: true while the accounts are logging out first (the frame is
    // closed again when they are out).
    virtual bool PrepareClose() { return false; }
    // The frame closes: accounts leave, files are written.
    virtual void Shutdown() = 0;
    // After the frame has taken a quote push: the engine's monitors, the order dialog's quote.
    virtual void OnQuotesPushed() {}
    // "外挂下单程序设置": the external order programs of "MenuTrade.Cfg" edited in their dialog;
    // true when the list changed (and the file was written anew).
    virtual bool EditOrderPrograms() { return false; }
    // The built-in order ticket for the current account on the active page's contract (none: the
    // contract is typed on it); nothing without a logged-in account.
    virtual void OpenOrderTicket() {}
    // A button of the quick-order bar (1007-1012: 买开仓 卖开仓 买平仓 卖平仓 买平今 卖平今): the
    // ticket for the current account on the active page's contract with the button's side and
    // offset, the lots (>= 1) and the bar's boxes (QO_*); nothing without a logged-in account.
    virtual void QuickOrderEntry(UINT button, int lots, BYTE options) {}
    // A price double-clicked in a quote table: side 1 the bid (a sell at it), 0 the ask (a buy);
    // the row's 10-byte key. An option asks for a quote instead unless flag is set.
    virtual void QuickOrderFromQuote(int side, const BYTE* rowKey10, int flag) {}
    // The trade settings sheet "Velmar交易师设置" (ID_TRADE_SETTINGS).
    virtual void OpenSettings() {}
    // The one-key switch (the bar's check box "一键"), which the frame's menu also toggles.
    virtual bool OneKeyOn() { return false; }
    virtual void SetOneKey(bool on) {}
};

// the frame's services and the bundle the bar's windows read
using TradeBarFactory = std::function<std::unique_ptr<ITradeBarWindow>(IFrameServices&, const CPageServices&)>;
void SetTradeBarFactory(TradeBarFactory factory);
const TradeBarFactory& GetTradeBarFactory();

// Made by the trading window library, which the program links: the trade bar over the frame's
// trading engine, docked at the bottom of the frame and hidden.
std::unique_ptr<ITradeBarWindow> CreateTradeBarWindow(IFrameServices& frame, const CPageServices& services);

// What a quote table calls on a double click on a bid (side 1) or ask (side 0) price: the trade
// bar opens its ticket for the row's futures contract at that price (an option's row asks for a
// quote when flag is 0). Nothing without the frame's trade bar, with double clicks switched off
// (ID_DBLCLICK_OFF) or for a row that is no futures contract. frame: the services of the table's page.
void QuickOrderFromQuote(IFrameServices* frame, int side, const BYTE* rowKey10, int flag = 0);
