// A deterministic table of securities as the code-input list holds them: Shanghai and Shenzhen
// stocks with Chinese short names and their pinyin initials, and futures contracts of many
// products over two years of months. Used by the search tests and the search benchmark.
#pragma once
#include "pages/core/GridModel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bvfix {

// A row's handle is 0x10000 plus its index in stocks or 0x20000 plus its index in futures, as
// MakeSecurities assigns them; Lookup decodes the handle the same way.
struct SecurityRow {
    DWORD dwHandle;
    std::string code, initials, name;
    BYTE bMarket;
    // Six code characters followed by a zero byte, which stays zero because rows start
    // value-initialized.
    char szKeyCode[7];
    BYTE bInfoKind;
    char chName2;
};

class SecurityTable : public ISecurityLookup {
public:
    std::vector<SecurityRow> stocks, futures;

    bool Lookup(DWORD h, SecurityFacts& f) const override
    {
        const SecurityRow* r = nullptr;
        // The stock branch also requires h below 0x20000, so a futures handle past the end of
        // futures returns false instead of indexing stocks: 0x20005 gives futures[5], 0x10000 plus
        // 27000 gives false with the default table.
        if (h >= 0x20000 && h - 0x20000 < futures.size())
            r = &futures[h - 0x20000];
        else if (h >= 0x10000 && h < 0x20000 && h - 0x10000 < stocks.size())
            r = &stocks[h - 0x10000];
        if (!r)
            return false;
        f.bMarket = r->bMarket;
        f.bInfoKind = r->bInfoKind;
        f.chName2 = r->chName2;
        // Copies all seven bytes, the terminating zero included.
        std::memcpy(f.szCode, r->szKeyCode, 7);
        return true;
    }

    // the list as the dialog fills it: code, initials, name; rows of the code-input mode
    void Fill(CGridModel& g) const
    {
        g.m_bMode = 16;
        g.SetColumnCount(3);
        g.SetSecurityLookup(this);
        // Stocks are added before futures, so grid rows follow handle order.
        for (const auto* v : {&stocks, &futures})
            for (const SecurityRow& r : *v) {
                const std::vector<std::string> t = {r.code, r.initials, r.name};
                const int row = g.AppendKeyedRow(r.dwHandle, t, 0, 0);
                g.SetKeyedRow(row, r.dwHandle, t, 0, 0, 0);
            }
    }
};

// characters with their initials; the four of the well-known names below are not among them
inline const char* const kChars[][2] = {
    {"东", "D"}, {"方", "F"}, {"华", "H"}, {"电", "D"}, {"力", "L"}, {"钢", "G"}, {"铁", "T"}, {"海", "H"},
    {"天", "T"}, {"地", "D"}, {"金", "J"}, {"融", "R"}, {"信", "X"}, {"达", "D"}, {"联", "L"}, {"通", "T"},
    {"长", "C"}, {"江", "J"}, {"宝", "B"}, {"业", "Y"}, {"新", "X"}, {"能", "N"}, {"源", "Y"}, {"化", "H"},
    {"工", "G"}, {"机", "J"}, {"械", "X"}, {"药", "Y"}, {"医", "Y"}, {"农", "N"}, {"林", "L"}, {"汽", "Q"},
};
// Must equal the number of rows in kChars (32), since GenName takes each index modulo this count.
constexpr int kCharCount = 32;

inline void GenName(int i, std::string& name, std::string& initials)
{
    name.clear();
    initials.clear();
    // Reads i as four base-32 digits, shifting digit d by d*7: i = 0 picks indexes 0, 7, 14 and
    // 21, giving 东海联能 with initials DHLN. Names repeat only after 32^4 values of i.
    for (int d = 0, v = i; d < 4; ++d, v /= kCharCount) {
        const int c = (v + d * 7) % kCharCount;
        name += kChars[c][0];
        initials += kChars[c][1];
    }
}

// 27,000 stocks (600000.., 000001.., 300000..) and 3,000 futures contracts
inline SecurityTable MakeSecurities(int nStocksPerBoard = 9000, int nProducts = 125)
{
    SecurityTable t;
    const struct {
        int first;
        BYTE market;
    } boards[] = {{600000, 0x11}, {1, 0x21}, {300000, 0x21}};
    for (const auto& b : boards)
        for (int i = 0; i < nStocksPerBoard; ++i) {
            SecurityRow r{};
            // The handle is taken from the size before push_back, so it matches the row's index;
            // more than 65535 stocks would push handles into the futures range.
            r.dwHandle = 0x10000 + static_cast<DWORD>(t.stocks.size());
            char code[16];
            // Zero-padded to six digits: the second board's first row is 000001. With 9000 per
            // board the codes run 600000–608999, 000001–009000 and 300000–308999, so the named
            // overrides below apply only when the board is large enough to reach them.
            std::snprintf(code, sizeof code, "%06d", b.first + i);
            r.code = code;
            std::memcpy(r.szKeyCode, code, 6);
            r.bMarket = b.market;
            // The running stock count is used, not i, so names continue across boards instead of
            // restarting.
            GenName(static_cast<int>(t.stocks.size()), r.name, r.initials);
            if (r.code == "600000")
                r.name = "浦发银行", r.initials = "PFYH";
            else if (r.code == "601398")
                r.name = "工商银行", r.initials = "GSYH";
            else if (r.code == "601988")
                r.name = "中国银行", r.initials = "ZGYH";
            else if (r.code == "000002")
                r.name = "万科Ａ", r.initials = "WKA";
            t.stocks.push_back(r);
        }
    // products: "c", "cu", "a", "ag", "IF" first, then generated two-letter codes
    std::vector<std::string> products = {"c", "cu", "a", "ag", "IF"};
    for (int k = 0; static_cast<int>(products.size()) < nProducts; ++k) {
        // Generated codes take a first letter from n to y and a second from a onward: k = 0 gives
        // na, k = 11 gives ya, k = 12 gives nb.
        std::string p = {static_cast<char>('n' + k % 12), static_cast<char>('a' + (k / 12) % 26)};
        products.push_back(p);
    }
    for (int k = 0; k < nProducts; ++k)
        for (int y = 25; y <= 26; ++y)
            for (int m = 1; m <= 12; ++m) {
                SecurityRow r{};
                r.dwHandle = 0x20000 + static_cast<DWORD>(t.futures.size());
                char code[16], key[8];
                // The product code followed by two-digit year and month, for example cu2503.
                std::snprintf(code, sizeof code, "%s%02d%02d", products[static_cast<std::size_t>(k)].c_str(), y, m);
                // The key uses the product index modulo 100, year and month: k = 3 in 2507 gives
                // 032507, and products 100 apart share key codes.
                std::snprintf(key, sizeof key, "%02d%02d%02d", k % 100, y, m);
                r.code = code;
                std::memcpy(r.szKeyCode, key, 6);
                r.bMarket = static_cast<BYTE>(48 + k % 6);
                r.bInfoKind = 0x01;
                // The code's second character: u for cu2503, 2 for c2503.
                r.chName2 = code[1];
                std::string n, ini;
                GenName(k, n, ini);
                // The first six bytes of the product's generated name plus year and month, so
                // March 2025 adds 2503.
                r.name = n.substr(0, 6) + std::to_string(y * 100 + m);
                r.initials = ini.substr(0, 2);
                t.futures.push_back(r);
            }
    return t;
}

} // namespace bvfix
