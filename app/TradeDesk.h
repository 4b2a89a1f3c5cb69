// The trading side as the frame assembles it: the engine over the tables of the market-data service
// it is given, with the frame as its host until the trade bar's window takes over the notices.
#pragma once
#include "trading/AppTradeMarket.h"
#include "trading/TradeCore.h"
#include "trading/TradeHost.h"

#include "platform/core/Message.h"

#include <memory>
#include <string>

class CMarketData;

class CFrameTradeHost : public ITradeHost {
public:
    explicit CFrameTradeHost(HWND hFrame, std::string strTradeIni, std::string strTradeDir)
        : m_hFrame(hFrame), m_strTradeIni(std::move(strTradeIni)), m_strTradeDir(std::move(strTradeDir))
    {}
    DWORD Now() override;
    bool PostNotice(const TRADENOTICE& notice) override;
    void ShowTradeMessage(const std::string& text) override;
    void PostTextMessage(const std::string& text) override;
    int Ask(const TRADEQUESTION& question) override;
    void AppendTriggerLog(const std::string& line) override;
    bool WriteTaIndex(WORD serial) override;
    // Once the trade bar exists its host takes every call (nullptr gives them back to the frame).
    void SetForward(ITradeHost* host) { m_pForward = host; }

private:
    ITradeHost* m_pForward = nullptr;
    HWND m_hFrame;
    std::string m_strTradeIni;
    std::string m_strTradeDir;
};

struct CTradeDesk {
    CTradeDesk(CMarketData& market, HWND hFrame, const std::string& strTradeIni, const std::string& strTradeDir);
    CAppTradeMarket m_market;
    CFrameTradeHost m_host;
    CTradeCore m_core;
};
