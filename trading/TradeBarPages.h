// The rows of the trade bar's list pages: the records are copied under their table's lock and
// formatted outside it, so a list never reads a record the CTP thread is moving.
#pragma once
#include "trading/TradeTables.h"

#include <string>
#include <vector>

struct TRADEPAGE {
    std::vector<std::string> columns;
    std::vector<int> widths;
    std::vector<std::vector<std::string>> rows;
    std::vector<long> keys; // the index of each row's record
};

// Page 0 funds, 1 positions, 2 orders (filter 0 all, 1 cancellable only, 2 not cancellable), 3 fills,
// 5 trigger orders, 6 parked orders, 7 arbitrage orders.
TRADEPAGE BuildTradePage(CTradeTables& t, int page, int orderFilter = 0);
// Text of an order status character.
const char* OrderStatusText(char c);
