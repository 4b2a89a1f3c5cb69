// The trade bar as the frame sees it: docked at the bottom of the frame over the frame's trading
// engine. The trading window library provides it; the program registers its factory.
#pragma once
#include <functional>
#include <memory>

class IFrameServices;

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
    // The frame closes: accounts leave, files are written.
    virtual void Shutdown() = 0;
    // After the frame has taken a quote push: the engine's monitors, the order dialog's quote.
    virtual void OnQuotesPushed() {}
    // "外挂下单程序设置": the external order programs of "MenuTrade.Cfg" edited in their dialog.
    virtual void EditOrderPrograms() {}
    // The built-in order ticket for the current account on the active page's contract (none: the
    // contract is typed on it); nothing without a logged-in account.
    virtual void OpenOrderTicket() {}
};

using TradeBarFactory = std::function<std::unique_ptr<ITradeBarWindow>(IFrameServices&)>;
void SetTradeBarFactory(TradeBarFactory factory);
const TradeBarFactory& GetTradeBarFactory();

// Made by the trading window library, which the program links: the trade bar over the frame's
// trading engine, docked at the bottom of the frame and hidden.
std::unique_ptr<ITradeBarWindow> CreateTradeBarWindow(IFrameServices& frame);
