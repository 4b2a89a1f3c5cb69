// The margin rates of the bar's accounts: asked, worked out of the gateway's figures, cached a day.
#include "trading/TradeMarginDesk.h"

#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Turns every backslash into a forward slash, so the cache path built from the host's folder and
// the file name uses one separator.
std::string Native(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

} // namespace

// Return codes are 8 for a CTP rate held in the rows, 1 for a gateway rate already worked out, and
// 0 when the rate is unknown or the account or contract index is bad. A miss starts a query: a CTP
// account asks through its session, and a gateway account fires its slot 0 question at once. The
// gateway map's operator[] leaves an empty list for an account seen the first time.
int CTradeMarginDesk::RequestMarginRate(std::size_t ai, int contract, double& rate)
{
    if (ai >= m_core.AccountCount())
        return 0;
    TRADEACCOUNT a = m_core.AccountAt(ai);
    BYTE key7[7] = {};
    std::string code;
    if (!m_market.ContractByIndex(contract, key7, code))
        return 0;
    if (a.IsCtp()) {
        if (m_rows.FindMarginRate(a.wKey, key7, rate))
            return 8;
        // the window asking shows nothing until it comes: it goes before the session's other queries
        if (ITradeSession* session = m_host.CtpSessionOf(ai))
            session->QueryMarginRateFirst(code);
        return 0;
    }
    for (const MARGINRATE& m : m_mapGwMargin[WORD(a.wKey)])
        if (std::memcmp(m.key, key7, 7) == 0) {
            rate = m.dLongByMoney;
            return 1;
        }
    // Slot 0 gets the contract and the 0xFFFFFFFF state that OnMarginQuery requires before it
    // sends. The key packs wSlot in the low word and wKey in the high word, the way OnMarginQuery
    // unpacks it.
    m_core.Book().SetMarginSlot(ai, 0, contract, 0xFFFFFFFF);
    OnMarginQuery(DWORD(a.wSlot) | DWORD(a.wKey) << 16, 0);
    return 0;
}

// Does the same lookups as RequestMarginRate, but nothing is asked on a miss. The operator[] here
// still adds an empty list for a new account.
bool CTradeMarginDesk::FindMarginRate(std::size_t ai, int contract, double& rate)
{
    if (ai >= m_core.AccountCount())
        return false;
    const TRADEACCOUNT a = m_core.AccountAt(ai);
    BYTE key7[7] = {};
    std::string code;
    if (!m_market.ContractByIndex(contract, key7, code))
        return false;
    if (a.IsCtp())
        return m_rows.FindMarginRate(a.wKey, key7, rate);
    for (const MARGINRATE& m : m_mapGwMargin[WORD(a.wKey)])
        if (std::memcmp(m.key, key7, 7) == 0) {
            rate = m.dLongByMoney;
            return true;
        }
    return false;
}

// Only slots 0 and 1 are served. For example, key 0x01020003 unpacks to the reference {3, 0x0102}.
// Nothing is sent unless the slot is in the 0xFFFFFFFF state, the contract resolves, its exchange
// byte is among the account's five and CheckLink reports 0.
void CTradeMarginDesk::OnMarginQuery(DWORD key, int slot)
{
    if (slot < 0 || slot > 1)
        return;
    ACCOUNTREF ref{static_cast<WORD>(key & 0xFFFF), static_cast<WORD>(key >> 16)};
    WORD ai = m_core.FindAccountById(ref);
    if (ai == kNoAccount)
        return;
    TRADEACCOUNT a = m_core.AccountAt(ai);
    if (a.adwMarginState[slot] != 0xFFFFFFFF)
        return;
    const int contract = a.awMarginContract[slot];
    BYTE key7[7] = {};
    std::string code;
    if (!m_market.ContractByIndex(contract, key7, code) || !std::memchr(a.abExch, key7[0], 5) ||
        m_core.CheckLink(ai) != 0)
        return;
    // The state moves to 0xFFFFFFFE before sending, so a repeated call no longer finds the slot
    // due and sends no second question.
    m_core.Book().SetMarginSlot(ai, slot, -1, 0xFFFFFFFE);
    TRADEQUOTE q;
    // Uses the last price when it is at least 1, otherwise the previous settlement, and 0 without
    // a quote. The serial advances even when the account has no session to send through.
    double price = m_market.GetQuote(contract, q) ? (q.dLast >= 1 ? q.dLast : q.dPreSettle) : 0;
    WORD serial = m_core.GetTradeSerial();
    m_core.SetTradeSerial(static_cast<WORD>(serial + 1));
    auto p = gw::BuildMarginQuery(serial, static_cast<WORD>(slot), a.wSlot, a.wId, key7[0], code.c_str(),
                                  a.bMarginHedge > 0 ? 0 : 4, price, static_cast<WORD>(contract));
    if (ITradeSession* s = m_host.SessionOf(ai))
        s->SendPacket(std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

// Reads positions inside the braces, so the read is let go before the session is asked. It lists
// one code per row that lacks a rate and whose first key byte is at least 48, so a contract held
// in two rows is listed twice.
void CTradeMarginDesk::AskPositionRates(std::size_t ai)
{
    const WORD id = m_core.AccountAt(ai).wKey;
    std::vector<std::string> ask;
    {
        auto tPos = m_core.ReadPositions();
        auto& pos = tPos->m_arrPosition;
        for (std::size_t i = 0; i < pos.GetSize(); ++i) {
            double r = 0;
            if (pos[i].acc.wId == id && pos[i].key[0] >= 48 && !m_rows.FindMarginRate(pos[i].acc.wId, pos[i].key, r))
                ask.push_back(FieldText(pos[i].szCode));
        }
    }
    if (ITradeSession* session = m_host.CtpSessionOf(ai); session && !ask.empty())
        session->QueryMarginRates(ask);
}

void CTradeMarginDesk::OnGatewayFigures(std::size_t ai, const gw::GwReply& r)
{
    // two slots only (the parser refuses others)
    const TRADEACCOUNT a = m_core.AccountAt(ai);
    // The slot's state is written from the reply even when no rate can be worked out, and
    // MarginsArrived is called in every case.
    m_core.Book().SetMarginSlot(ai, r.bSlot, r.nContract, r.dwCount);
    BYTE key7[7];
    std::string code;
    if (r.dwCount > 0 && r.dAmount > 0 && m_market.ContractByIndex(r.nContract, key7, code)) {
        const TRADEVARIETY* v = m_market.VarietyOf(r.nContract);
        const double mult = v && v->nMultiplier > 0 ? v->nMultiplier : 1;
        const double funds = a.dAvailable;
        auto& list = m_mapGwMargin[WORD(a.wKey)];
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const MARGINRATE& m) { return std::memcmp(m.key, key7, 7) == 0; });
        if (it == list.end()) {
            MARGINRATE m{};
            std::memcpy(m.key, key7, 7);
            list.push_back(m);
            it = list.end() - 1;
        }
        double stored;
        // abZero keeps the 8 bytes of the funds the rate was last worked from, and the rate is
        // recomputed when it is 0 or those funds changed. For example, funds 100000, amount 4000,
        // multiplier 10 and count 5 give 100000 / 4000 / 10 / 5 = 0.5.
        std::memcpy(&stored, it->abZero, 8);
        if (it->dLongByMoney == 0 || stored != funds) {
            it->dLongByMoney = funds / r.dAmount / mult / r.dwCount;
            std::memcpy(it->abZero, &funds, 8);
        }
    }
    m_host.MarginsArrived();
}

// Investor A12 with broker 3 gives <dir>VmRatioA12_3.dat. An empty id, or one with any other
// character, gives an empty string, and load and save then skip the account.
std::string CTradeMarginDesk::RatioCacheFile(std::size_t i)
{
    const TRADEACCOUNT a = m_core.AccountAt(i);
    const std::string investor(a.szInvestor, strnlen(a.szInvestor, sizeof a.szInvestor));
    // the id names a file: only the characters an investor id has
    if (investor.empty() ||
        investor.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_-") !=
            std::string::npos)
        return {};
    return Native(m_host.RateCacheDir() + "VmRatio" + investor + "_" + std::to_string(a.bBroker) + ".dat");
}

void CTradeMarginDesk::LoadRatioCache(std::size_t i)
{
    const TRADEACCOUNT a = m_core.AccountAt(i);
    // The account is marked before the file is tried, so a missing, short or stale file is not
    // retried this run.
    if (!m_setRatesLoaded.insert(WORD(a.wKey)).second)
        return; // once a run
    const std::string path = RatioCacheFile(i);
    std::string bytes;
    if (path.empty() || !ReadFileBytes(path, bytes) || bytes.size() <= 29)
        return;
    DWORD day = 0;
    std::memcpy(&day, bytes.data(), 4);
    if (day != a.dwTradingDay)
        return; // another day's rates
    // Any bytes after the last whole record are dropped. With bit 0x80 of bBrokerType set, the
    // records replace the CTP rows' rates; otherwise they replace the gateway list.
    std::vector<MARGINRATE> rates((bytes.size() - 4) / sizeof(MARGINRATE));
    std::memcpy(rates.data(), bytes.data() + 4, rates.size() * sizeof(MARGINRATE));
    if (a.bBrokerType & 0x80)
        m_rows.SetMarginRates(WORD(a.wKey), std::move(rates));
    else
        m_mapGwMargin[WORD(a.wKey)] = std::move(rates);
}

// Writes the layout LoadRatioCache reads: the 4-byte day, then the raw records. Only accounts
// trading today that hold rates and have a usable file name are written, and a failed write only
// shows a message.
void CTradeMarginDesk::SaveRatioCaches(DWORD today)
{
    for (std::size_t i = 0; i < m_core.AccountCount(); ++i) {
        const TRADEACCOUNT a = m_core.AccountAt(i);
        if (a.dwTradingDay != today)
            continue;
        std::vector<MARGINRATE> rates;
        if (a.bBrokerType & 0x80) {
            rates = m_rows.MarginRates(WORD(a.wKey));
        } else if (auto it = m_mapGwMargin.find(WORD(a.wKey)); it != m_mapGwMargin.end()) {
            rates = it->second;
        }
        const std::string path = RatioCacheFile(i);
        if (rates.empty() || path.empty())
            continue;
        std::string bytes(4 + rates.size() * sizeof(MARGINRATE), '\0');
        std::memcpy(bytes.data(), &today, 4);
        std::memcpy(bytes.data() + 4, rates.data(), rates.size() * sizeof(MARGINRATE));
        if (!WriteFileAtomic(path, bytes))
            m_host.ShowTradeMessage("保证金率文件写入失败: " + path);
    }
}
