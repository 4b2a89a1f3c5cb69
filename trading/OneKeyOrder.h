// The one-key orders of the trade bar: the strip that follows the active page's contract with its
// buy and sell price fields kept at the market, and the order a strip button or a one-key hot key
// places at once (closing the opposite position first, default stops on an opening order).
#pragma once
#include "trading/TradeCore.h"

#include <string>

struct ONEKEYSETTINGS {
    bool bConfirm = false;           // "一键下单需确认"
    bool bKeyboard = false;          // "采用键盘一键下单(不选:用鼠标一键下单)"
    bool bDefaultStopLoss = false;   // "一键下单开仓采用默认止损点数止损"
    bool bDefaultTakeProfit = false; // "一键下单开仓采用默认止盈点数止盈"
    bool bDefaultTrail = false;      // "一键下单按默认追踪止损点数追踪止损"
    int nPriceMoreDots = 0;          // ticks added to opposite prices
    int nGuajiaMoreDots = 0;         // ticks added to queue prices
};

// Price modes of the strip: 0 set by hand, 1 last price, 2 opposite prices, 3 queue prices.
constexpr int kOneKeyPriceModes = 4;
// The label of a price mode ("指定", "最新", "对价", "挂价"; empty for any other value).
const char* OneKeyModeLabel(int mode);

// The strip's buy and sell prices of a mode. Ticks apply only with the over-price box set and a
// tick count: added to a buy price above 0, taken off a sell price above 0, then clamped into the
// limits. Mode 0 gives the queue prices (the user moves them by hand afterwards).
void OneKeyStripPrices(int mode, bool overPrice, const ONEKEYSETTINGS& s, const TRADEQUOTE& q, double step, double& buy,
                       double& sell);
// A strip field's text: the price (whole for decimals code 0) followed by " 买" or " 卖".
std::string OneKeyFieldText(double price, BYTE decimals, bool sell);
// The price a field's text holds (the text up to the first blank); 0 when none.
double OneKeyFieldPrice(const std::string& text);

// What the strip shows after a refresh.
struct ONEKEYSTRIPVIEW {
    bool bContractChanged = false; // name and lots are to be written
    bool bHasContract = false;
    std::string strCode; // the contract's code (the window shows its name)
    LONG nDefaultLots = 1;
    bool bPrices = false; // the price fields are to be written
    std::string strBuy, strSell;
};

class COneKeyOrders {
public:
    explicit COneKeyOrders(CTradeCore& core) : m_core(core) {}

    ONEKEYSETTINGS m_set;
    int m_nMode = 2; // the strip's price mode
    bool m_bOverPrice = false;

    // The strip follows the active page's security (nullptr or a zero key: none) and, unless the
    // keyboard setting is on, prices its fields: always right after a contract change, afterwards
    // only in the modes that follow the market.
    ONEKEYSTRIPVIEW Refresh(const BYTE* activeKey9);
    const BYTE* StripKey() const { return m_abKey; }
    bool HasContract() const { return m_abKey[0] != 0; }

    // One-key order: key code 1 / 2 the strip's buy and sell buttons (price from their field texts),
    // '1' to '6' the hot keys (price from the quote). activeKey9: the active page's security; the
    // lots text is the strip's lots field. Refusals show their message and change nothing. Returns
    // the number of orders sent.
    int OneKeyOrder(int keyCode, const BYTE* activeKey9, std::size_t curAccount, const std::string& lotsText,
                    const std::string& buyText, const std::string& sellText);

    // Quick close of a position side (a prepared closing order of the positions page): the
    // account's trading code, the variety record, the opposite best price (0 refuses), the link and,
    // with "普通下单和快速平仓需确认", the user's yes; then the order goes out at that price.
    // Returns the number of orders sent.
    int QuickClose(const TRADEORDER& prepared);

    // A spin of a price field: one price step up for a negative delta, down for a positive one.
    // False when the strip has no contract; the text is rewritten otherwise.
    bool Spin(bool sellField, int delta, std::string& text);

private:
    CTradeCore& m_core;
    BYTE m_abKey[9] = {};
    bool m_bPriced = false; // fields priced since the last contract change
};

// Whether a hot key of the one-key string (default "123479") matches a key; its number 1..6, else 0.
int OneKeyHotkeyNumber(const std::string& hotkeys, int vk);
