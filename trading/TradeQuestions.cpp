// The words of the trading side's questions.
#include "trading/TradeQuestions.h"

#include "platform/core/String.h"
#include "platform/core/Codec.h"

#include <cmath>
#include <cstdio>

namespace {} // namespace

// Formats a price for the trading texts. A non-finite price gives "-". With 0 decimals the integer
// part is shown, truncated toward zero, so -3.7 shows as "-3". Otherwise at most 4 decimals are
// used, and from 1e8 up the price is shown in units of 1e8 with a "Y" suffix: 123456789.5 with 2
// decimals gives "1.23Y".
std::string TradePriceText(double price, BYTE decimals)
{
    // room for the widest double in full
    char buf[400];
    if (!std::isfinite(price))
        return "-";
    int n = decimals & 0xFF;
    if (n == 0) {
        // Below 2^31 the value fits in an int. Larger magnitudes are printed from the truncated
        // double, so the cast cannot overflow.
        if (std::fabs(price) < 2147483648.0)
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(price));
        else
            std::snprintf(buf, sizeof buf, "%.0f", std::trunc(price));
        return buf;
    }
    if (n > 4)
        n = 4;
    if (price >= 1e8)
        std::snprintf(buf, sizeof buf, "%.*fY", n, price / 1e8);
    else
        std::snprintf(buf, sizeof buf, "%.*f", n, price);
    return buf;
}

std::string OrderQuestionText(const TRADEORDER& o, const TRADEACCOUNT* acc, bool reverse,
                              const std::vector<std::pair<std::string, LONG>>& batch)
{
    // Close today is tested before close, so an order carrying both flags is worded as close
    // today.
    const char* offset = (o.bFlags & OF_CLOSETODAY) ? "平今仓" : (o.bFlags & OF_CLOSE) ? "平仓" : "开仓";
    const char* side = o.IsSell() ? "卖" : "买";
    const char* hedge = (o.bFlags & OF_HEDGE) ? "保值" : "投机";
    std::string price = TradePriceText(o.dPrice, o.bDecimals);
    // The reverse note appears only for a closing order, even when reverse is asked for an opening
    // one.
    std::string rev = (o.IsClose() && reverse) ? "      并且相同手数反手开仓" : "";
    // Only positive distances get a "+"; negative ones keep printf's minus, and zero shows no
    // sign.
    auto signedDist = [&o](double d) { return (d > 0 ? "+" : "") + TradePriceText(d, o.bDecimals); };
    std::string sl, tp;
    // Distance stops win over trailing, and trailing wins over fixed stop and take-profit prices,
    // so only one kind of stop text is ever produced.
    if (o.bCond & CF_DISTANCE) {
        if (o.bCond & CF_STOPLOSS)
            sl = FormatText(o.IsSell() ? "\r\n当卖价>=成交价%s时, 止损" : "\r\n当买价<=成交价%s时, 止损",
                            signedDist(o.dStopLossDist).c_str());
        if (o.bCond & CF_TAKEPROFIT)
            tp = FormatText(o.IsSell() ? "\r\n当卖价<=成交价%s时, 止盈" : "\r\n当买价>=成交价%s时, 止盈",
                            signedDist(o.dTakeProfitDist).c_str());
    } else if (o.bCond & CF_TRAIL) {
        sl = "\r\n追踪止损: " + TradePriceText(o.dTrail, o.bDecimals);
    } else {
        if (o.bCond & CF_STOPLOSS)
            sl = "\r\n止损价: " + TradePriceText(o.dStopLoss, o.bDecimals);
        if (o.bCond & CF_TAKEPROFIT)
            tp = std::string(sl.empty() ? "\r\n" : "    ") + "止盈价: " + TradePriceText(o.dTakeProfit, o.bDecimals);
    }
    // An order number of 0 is left out of the text.
    std::string no = o.dwOrderNo ? FormatText(" 委托号:%d", static_cast<int>(o.dwOrderNo)) : "";
    std::string code = FieldText(o.szCode);
    // Without an account, the batch form is used, with one line per account and its lots, and the
    // order's own volume is not shown. With an account, the customer form shows o.nVolume.
    if (!acc) {
        std::string lines;
        for (const auto& [investor, lots] : batch)
            lines += FormatText("\r\n帐户: %s  手数: %d", investor.c_str(), static_cast<int>(lots));
        return FormatText("合约: %s   操作: %s、%s、%s\r\n价格: %s%s%s%s%s%s", code.c_str(), side, offset, hedge,
                          price.c_str(), rev.c_str(), sl.c_str(), tp.c_str(), lines.c_str(), no.c_str());
    }
    return FormatText("客户: %s %s\r\n合约: %s\r\n操作: %s、%s、%s\r\n价格: %s\r\n手数: %d%s%s%s%s",
                      FieldText(acc->szInvestor).c_str(), FieldToUtf8(acc->szName, sizeof acc->szName).c_str(),
                      code.c_str(), side, offset, hedge, price.c_str(), o.nVolume, rev.c_str(), sl.c_str(), tp.c_str(),
                      no.c_str());
}

QUESTIONWORDS WordQuestion(const TRADEQUESTION& q)
{
    // The account is passed only when bAccount is set, which is what selects the customer form
    // over the batch form.
    const TRADEACCOUNT* account = q.bAccount ? &q.account : nullptr;
    // The order text is built only for the kinds that show it.
    const auto order = [&] { return OrderQuestionText(q.order, account, q.bReverse, q.batch); };
    switch (q.kind) {
    case TradeQuestion::SendOrder:
        return {"Velmar下单确认", order(), "确认"};
    case TradeQuestion::SendOneKeyOrder:
        return {"Velmar一键下单确认", order(), "确认"};
    case TradeQuestion::SendBatchOrder:
        return {"Velmar多帐户批量下单确认", order(), "确认"};
    case TradeQuestion::CancelUnsent:
        return {"Velmar未申报单撤单确认", order(), "撤单"};
    case TradeQuestion::SendParked:
        return {"委托发送确认(预埋单)", order(), "发送"};
    case TradeQuestion::CancelAgain:
        // A repeated cancel shows only the order number.
        return {"Velmar撤单确认",
                FormatText("委托号: %d\r\n\r\n该委托单已经撤销或等待撤消\r\n\r\n您希望重复发撤单指令?",
                           static_cast<int>(q.order.dwOrderNo)),
                "确认"};
    case TradeQuestion::Cancel:
        return {"Velmar撤单确认",
                FormatText("客户号: %s\r\n委托号: %d", FieldText(q.account.szInvestor).c_str(),
                           static_cast<int>(q.order.dwOrderNo)),
                "撤单"};
    }
    // A kind outside the listed cases is worded as a plain order send.
    return {"Velmar下单确认", order(), "确认"};
}
