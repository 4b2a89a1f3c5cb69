// Where the trade bar's accounts get their CTP sessions: the program makes them at the account's
// fronts; the model is handed the factory and never names the concrete session.
#pragma once
#include "trading/TradeSession.h"

#include <memory>
#include <string>
#include <vector>

class CCtpRows;

// What the session is given about its account when it is created.
struct CTPLOGIN {
    std::vector<std::string> arrFront; // "tcp://host:port"
    std::string strBrokerID;
    std::string strAuthCode;
    std::string strProductInfo;     // the product-information value
    std::string strOneTimePassword; // pending dynamic password (one login only)
    std::string strFlowDir;         // trade dir 2 + "%d\\" of the account id
    bool bClearFlow = false;
    bool bFens = false; // the station's address text is "Fens"
    int nProxyType = 0; // 1 SOCKS4, 2 SOCKS5, 3 HTTP (no suffix), 0 none
    std::string strProxyHost, strProxyUser, strProxyPassword;
    int nProxyPort = 0;
    LONG nSavedOrderRef = 0;
    bool bGroupImported = false; // group accounts were imported in this run
};

class ITradeSessionFactory {
public:
    virtual ~ITradeSessionFactory() = default;
    // The CTP session of an account: it logs in with what login gives and books its answers
    // through rows.
    virtual std::unique_ptr<ITradeSession> MakeCtpSession(const CTPLOGIN& login, const TRADEACCOUNT& account,
                                                          CCtpRows& rows) = 0;
};

// The program's factory: sessions through the CTP library (trading/CtpSessionFactory.cpp).
ITradeSessionFactory& CtpSessionFactory();
