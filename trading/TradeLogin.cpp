/*
 * Reads the trade INI into the login tables and writes back what the login dialog changes. Load
 * must run first: it clears every array and keeps the broker names, broker records and per-broker
 * station and account selections the same length, so one broker index serves all four. The saved
 * accounts are three parallel arrays (id, broker, number) that GetOrAddAccountNumber and
 * ApplyChoice grow or rewrite together with their [TradeAccount] lines, while m_wNextAccountNo
 * stays above every number read or handed out.
 */
#include "trading/TradeLogin.h"

#include "market/Crc32.h"
#include "platform/core/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Splits at runs of whitespace, so empty fields vanish and a blank line gives no tokens.
std::vector<std::string> Tokens(const std::string& s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    std::string t;
    while (in >> t)
        v.push_back(t);
    return v;
}

// scanf-style numbers: a field that is not a number ends the fields read
bool ParseLong(const std::string& s, int base, long& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    // Only a leading number is needed: "12abc" gives 12 and true, while "abc" gives false because
    // strtol consumed nothing.
    out = std::strtol(s.c_str(), &end, base);
    return end != s.c_str();
}

const char kKeypadLayouts[] = "7041852963"
                              "3574201869"
                              "8520639471"
                              "2178390654"
                              "0417852396"
                              "5784901362"
                              "1736984025";

} // namespace

void TRADELOGINCHOICE::Wipe()
{
    for (std::string* s : {&strPassword, &strOncePassword}) {
        // The bytes are written through a volatile pointer so the compiler cannot drop them as
        // dead stores before the clear.
        volatile char* p = s->data();
        for (std::size_t i = 0; i < s->size(); ++i)
            p[i] = 0;
        s->clear();
    }
}

bool IsValidInvestorId(const std::string& id)
{
    if (id.empty() || id.size() > 12)
        return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
            return false;
    return true;
}

std::string CTradeLoginTables::DecodeProtectedCode(const std::string& f)
{
    // A field of 16 characters or fewer cannot hold eight CRC characters interleaved with a code
    // of at least nine.
    if (f.size() <= 16)
        return {};
    std::string code, crc;
    // Each character gains back its 2; odd positions below 16 are the CRC digits and the rest is
    // the code. For a 10-character code, the 18-character field has code at 0, 2, ..., 14, 16, 17
    // and CRC at 1, 3, ..., 15.
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = static_cast<char>(static_cast<BYTE>(f[i]) + 2);
        if (i < 16 && (i & 1))
            crc += c;
        else
            code += c;
    }
    char* end = nullptr;
    // The CRC part must parse whole as hex and equal the code's CRC32, else the whole field is
    // rejected.
    unsigned long want = std::strtoul(crc.c_str(), &end, 16);
    if (end != crc.c_str() + crc.size())
        return {};
    if (Crc32(code.data(), static_cast<int>(code.size())) != static_cast<DWORD>(want))
        return {};
    return code;
}

std::string CTradeLoginTables::EncodeProtectedCode(const std::string& code)
{
    // Codes under nine characters are refused, so every CRC character has a code character to
    // follow.
    if (code.size() < 9)
        return {};
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(Crc32(code.data(), static_cast<int>(code.size()))));
    std::string f;
    for (std::size_t i = 0; i < code.size(); ++i) {
        f += static_cast<char>(static_cast<BYTE>(code[i]) - 2);
        if (i < 8)
            f += static_cast<char>(static_cast<BYTE>(crc[i]) - 2);
    }
    return f;
}

int CTradeLoginTables::Load(const std::string& ini)
{
    m_arrBrokerName.clear();
    m_arrBroker.clear();
    m_arrStation.clear();
    m_arrSvrSel.clear();
    m_arrAccountSel.clear();
    m_arrSavedId.clear();
    m_arrSavedBroker.clear();
    m_arrSavedNo.clear();

    m_arrBrokerName = GetPrivateProfileKeys("TradeBroke", ini);
    if (m_arrBrokerName.empty())
        return 0;
    const std::size_t n = m_arrBrokerName.size();
    // These are sized to the names before parsing, so a broker line that fails below keeps a
    // zeroed record and empty selections at its index.
    m_arrBroker.assign(n, ZeroRecord<TRADEBROKER>());
    m_arrSvrSel.assign(n, {});
    m_arrAccountSel.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) {
        auto t = Tokens(GetPrivateProfileString("TradeBroke", m_arrBrokerName[i], "", ini));
        long type = 0;
        if (t.empty() || !ParseLong(t[0], 16, type))
            continue;
        TRADEBROKER& b = m_arrBroker[i];
        b.bType = static_cast<BYTE>(type);
        if (t.size() >= 2)
            SetFieldChecked(b.szBrokerId, t[1]);
        // With exactly three fields, the authentication code is taken as written. With a fourth,
        // it is set only when that field is hex 8, from the protected form, and is empty when that
        // form does not check out.
        if (t.size() == 3)
            SetFieldChecked(b.szAuthCode, t[2]);
        long mark = 0;
        if (t.size() >= 4 && ParseLong(t[3], 16, mark) && mark == 8)
            SetFieldChecked(b.szAuthCode, DecodeProtectedCode(t[2]));
        m_arrSvrSel[i] = GetPrivateProfileString("TaSvrSel", std::to_string(i), "", ini);
        m_arrAccountSel[i] = GetPrivateProfileString("TaAccountSel", std::to_string(i), "", ini);
    }

    for (const std::string& key : GetPrivateProfileKeys("TradeAccount", ini)) {
        auto t = Tokens(GetPrivateProfileString("TradeAccount", key, "", ini));
        long broker = 0, no = 0;
        // A line needs id, broker and number; one that does not parse, or has an id over 17
        // characters, is skipped.
        if (t.size() < 3 || !ParseLong(t[1], 10, broker) || !ParseLong(t[2], 10, no) || t[0].size() > 17)
            continue;
        m_arrSavedId.push_back(t[0]);
        m_arrSavedBroker.push_back(static_cast<BYTE>(broker));
        m_arrSavedNo.push_back(static_cast<WORD>(no));
        if (static_cast<WORD>(no) >= m_wNextAccountNo)
            m_wNextAccountNo = static_cast<WORD>(no + 1);
    }

    int cur = static_cast<int>(GetPrivateProfileInt("System", "CurBroker", 0, ini));
    // An out-of-range current broker falls back to the first, and the saved copy lets ApplyChoice
    // write the key only after it changes.
    if (cur < 0 || cur >= static_cast<int>(n))
        cur = 0;
    m_nCurBroker = m_nSavedCurBroker = static_cast<BYTE>(cur);

    for (const std::string& key : GetPrivateProfileKeys("TradeServers", ini)) {
        TRADESTATION s = ZeroRecord<TRADESTATION>();
        // the record holds the name in GBK, the whole field if need be; a name it cannot hold
        // whole would not find its own section again
        const std::string gbk = Utf8ToGbk(key);
        if (gbk.size() > sizeof s.szName || GbkToUtf8(gbk) != key)
            continue;
        std::memcpy(s.szName, gbk.data(), gbk.size());
        auto t = Tokens(GetPrivateProfileString("TradeServers", key, "", ini));
        long broker = 0, port = 0;
        if (!t.empty() && ParseLong(t[0], 10, broker))
            s.bBroker = static_cast<BYTE>(broker);
        // Five fields are broker, address, numeric port and two texts, and two fields are broker
        // and address. Any other count, or a port that does not parse, keeps only the broker.
        if (t.size() == 5 && ParseLong(t[2], 10, port)) {
            SetFieldChecked(s.szAddress, t[1]);
            s.dwPort = static_cast<DWORD>(port);
            SetFieldChecked(s.szText1, t[3]);
            SetFieldChecked(s.szText2, t[4]);
        } else if (t.size() == 2) {
            SetFieldChecked(s.szAddress, t[1]);
        }
        m_arrStation.push_back(s);
    }
    return static_cast<int>(n);
}

WORD CTradeLoginTables::GetOrAddAccountNumber(BYTE broker, const std::string& investor, const std::string& ini)
{
    for (std::size_t i = 0; i < m_arrSavedId.size(); ++i)
        if (m_arrSavedBroker[i] == broker && m_arrSavedId[i] == investor)
            return m_arrSavedNo[i];
    WORD no = m_wNextAccountNo++;
    // The key is investor_broker, and the value holds the three fields Load reads back.
    WritePrivateProfileString("TradeAccount", investor + "_" + std::to_string(broker),
                              investor + " " + std::to_string(broker) + " " + std::to_string(no), ini);
    m_arrSavedId.push_back(investor);
    m_arrSavedBroker.push_back(broker);
    m_arrSavedNo.push_back(no);
    return no;
}

std::vector<int> CTradeLoginTables::StationsOf(BYTE broker) const
{
    std::vector<int> v;
    for (std::size_t i = 0; i < m_arrStation.size(); ++i)
        if (m_arrStation[i].bBroker == broker)
            v.push_back(static_cast<int>(i));
    return v;
}

void CTradeLoginTables::ApplyChoice(TRADELOGINCHOICE& c, bool accountsLoggedIn, const std::string& ini)
{
    c.wAccountNo = 0;
    const BYTE b = m_nCurBroker;
    // When the current broker lies past the loaded list, the choice gets no station and number 0,
    // and nothing is written.
    if (b >= m_arrBroker.size()) {
        c.nStation = -1;
        return;
    }
    if (b != m_nSavedCurBroker)
        WritePrivateProfileString("System", "CurBroker", std::to_string(b), ini);
    const std::string key = std::to_string(b);
    if (c.nStation >= 0 && c.nStation < static_cast<int>(m_arrStation.size())) {
        std::string name = m_arrStation[static_cast<std::size_t>(c.nStation)].Name();
        if (name != m_arrSvrSel[b]) {
            m_arrSvrSel[b] = name;
            WritePrivateProfileString("TaSvrSel", key, name, ini);
        }
    } else {
        c.nStation = -1;
    }
    // The account field is remembered only while no accounts are logged in, and only when it
    // changed.
    if (!accountsLoggedIn && c.strAccount != m_arrAccountSel[b]) {
        m_arrAccountSel[b] = c.strAccount;
        WritePrivateProfileString("TaAccountSel", key, c.strAccount, ini);
    }
    // Remember mode 2, or any other value, stops here with account number 0 and nothing saved.
    if (c.nRemember != 0 && c.nRemember != 1)
        return;
    long first = -1, second = -1;
    for (std::size_t i = 0; i < m_arrSavedId.size(); ++i) {
        if (m_arrSavedBroker[i] != b)
            continue;
        // An account already saved for this broker keeps its number.
        if (m_arrSavedId[i] == c.strAccount) {
            c.wAccountNo = m_arrSavedNo[i];
            return;
        }
        if (first < 0)
            first = static_cast<long>(i);
        else if (second < 0)
            second = static_cast<long>(i);
    }
    c.wAccountNo = m_wNextAccountNo++;
    const std::string value = c.strAccount + " " + key + " " + std::to_string(c.wAccountNo);
    const std::string newKey = c.strAccount + "_" + key;
    // In remember-one mode, the broker's first saved account is overwritten by this one and each
    // later account of the broker is deleted, so one remains.
    if (c.nRemember == 1 && first >= 0) {
        auto f = static_cast<std::size_t>(first);
        DeletePrivateProfileKey("TradeAccount", m_arrSavedId[f] + "_" + key, ini);
        WritePrivateProfileString("TradeAccount", newKey, value, ini);
        m_arrSavedId[f] = c.strAccount;
        m_arrSavedNo[f] = c.wAccountNo;
        // The walk runs from the end down, so each erase leaves the indices still to visit
        // unchanged.
        for (std::size_t i = m_arrSavedId.size(); i-- > f + 1;) {
            if (m_arrSavedBroker[i] != b)
                continue;
            DeletePrivateProfileKey("TradeAccount", m_arrSavedId[i] + "_" + key, ini);
            m_arrSavedId.erase(m_arrSavedId.begin() + static_cast<std::ptrdiff_t>(i));
            m_arrSavedBroker.erase(m_arrSavedBroker.begin() + static_cast<std::ptrdiff_t>(i));
            m_arrSavedNo.erase(m_arrSavedNo.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
    // In remember-all mode, or in remember-one mode with nothing saved for the broker yet, the
    // account is appended.
    WritePrivateProfileString("TradeAccount", newKey, value, ini);
    m_arrSavedId.push_back(c.strAccount);
    m_arrSavedBroker.push_back(b);
    m_arrSavedNo.push_back(c.wAccountNo);
}

int CTradeLoginTables::NextKeypadLayout(DWORD now)
{
    // The tick picks one of seven layouts, and a repeat moves on to the next. For example, now 15
    // gives 1, or 2 when 1 was last.
    int l = static_cast<int>(now % 7);
    if (l == m_nLastKeypadLayout)
        l = (l + 1) % 7;
    m_nKeypadLayout = l;
    m_nLastKeypadLayout = l;
    return l;
}

char CTradeLoginTables::KeypadDigit(int layout, int position)
{
    // An out-of-range layout or position gives 0; otherwise the digit is read at position within
    // the layout's run of ten.
    if (layout < 0 || layout > 6 || position < 0 || position > 9)
        return 0;
    return kKeypadLayouts[layout * 10 + position];
}
