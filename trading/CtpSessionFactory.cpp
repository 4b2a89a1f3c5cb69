/*
 * Supplies the CTP session factory: one function-local object, built on first call, makes a new
 * CCtpTrader for each login, account and rows store it is given.
 */
#include "trading/CtpTrader.h"
#include "trading/TradeSessionFactory.h"

namespace {
class CCtpSessionFactory final : public ITradeSessionFactory {
public:
    std::unique_ptr<ITradeSession> MakeCtpSession(const CTPLOGIN& login, const TRADEACCOUNT& account,
                                                  CCtpRows& rows) override
    {
        return std::make_unique<CCtpTrader>(login, account, rows);
    }
};
} // namespace

ITradeSessionFactory& CtpSessionFactory()
{
    static CCtpSessionFactory factory;
    return factory;
}
