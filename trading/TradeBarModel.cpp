/*
 * Runs the trading bar's side of the program. It owns or borrows a CTradeCore and wires the
 * account desk, gateway handler, lists, order desk and margin desk to it through small host
 * adapters that forward to this model. Sessions and links post TRADENOTICE objects and gateway
 * messages to a private message target; its WindowProc hands them to OnTradeNotify or
 * OnGatewayMessage on that target's thread, but only while m_bReceiving is set, which AttachLists
 * turns on and the destructor turns off. OnTimer drives OnSecond, which sends due queries,
 * rewrites day files, reconnects gateway links, removes finished accounts and ends a pending exit.
 * Logins start in GroupLogin and end in OnAccountLoggedIn or OnAccountLoginFailed, and the message
 * history is kept in a fixed-record file between runs.
 */
#include "trading/TradeBarModel.h"
#include "trading/BankAccount.h"
#include "trading/TradeQuestions.h"
#include "platform/core/Clock.h"

#include "market/Log.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "platform/core/Tick.h"
#include "platform/core/Token.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>

namespace {

std::string Native(std::string s)
{
    // The model builds its paths with backslashes; this turns them into forward slashes for the
    // file calls and for the core's settings.
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string TimeText(DWORD t, const char* fmt)
{
    // Treats t as seconds since the epoch and formats it in local time; every format used here
    // fits the 32-byte buffer.
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}

// At most n characters of a UTF-8 text, cut on a character boundary.
std::string CutChars(const std::string& s, std::size_t n)
{
    // i counts bytes and chars counts characters. Taking at least one byte per step keeps the loop
    // moving on a byte that starts no valid sequence. For example, "中a" with n = 1 stops at i = 3
    // and gives "中".
    std::size_t chars = 0, i = 0;
    while (i < s.size() && chars < n) {
        i += std::max<std::size_t>(1, Utf8SeqLen(s, i));
        ++chars;
    }
    // A sequence cut short at the end of s can push i past the size, so i is clamped before the
    // cut.
    return s.substr(0, std::min(i, s.size()));
}

// Broker notices may carry HTML marks; they are shown as plain text, so nothing in them runs or loads.
std::string NoticeToText(const std::string& html)
{
    // Tags are dropped whole, and only the known entities are turned back into characters; any
    // other text is copied byte for byte.
    std::string out;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            std::size_t e = html.find('>', i);
            // A '<' with no closing '>' takes the rest of the input as its tag, and nothing after
            // it is copied.
            std::string tag = html.substr(i + 1, e == std::string::npos ? std::string::npos : e - i - 1);
            for (char& c : tag)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Tags are compared in lower case, so "<BR>" and "<br/>" both become a line break, as
            // do opening and closing paragraph tags.
            if (tag.rfind("br", 0) == 0 || tag.rfind("p", 0) == 0 || tag.rfind("/p", 0) == 0)
                out += "\r\n";
            // Moves past the '>', or to the end when the tag is never closed.
            i = e == std::string::npos ? html.size() : e + 1;
        } else if (html[i] == '&') {
            // "&nbsp;" is listed before "&nbsp" so the form with the semicolon is taken whole;
            // with the order reversed, a ';' would be left in the text.
            static const std::pair<const char*, const char*> ent[] = {
                {"&nbsp;", " "}, {"&nbsp", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}};
            bool done = false;
            for (auto& [k, v] : ent)
                if (html.compare(i, std::strlen(k), k) == 0) {
                    out += v;
                    i += std::strlen(k);
                    done = true;
                    break;
                }
            // An '&' that starts no listed entity is kept as a literal character.
            if (!done)
                out += html[i++];
        } else {
            out += html[i++];
        }
    }
    return out;
}

// The gateway's login list (0x0100) carries every account's password.
bool PacketCarriesPassword(const BYTE* p, int len) { return len >= 2 && (p[0] | (p[1] << 8)) == 0x0100; }

#pragma pack(push, 1)
// On-disk record of one saved message. It is packed, so the file layout is exactly 1 + 1 + 4 + 200
// = 206 bytes per record, which the static_assert holds fixed.
struct MSGLOGREC {
    BYTE bKind;
    BYTE bSub;
    DWORD dwTime;
    // GBK text, zero-padded; it fills all 200 bytes only if the file was written by other code, so
    // readers bound it with strnlen.
    char szText[200];
};
static_assert(sizeof(MSGLOGREC) == 206);
#pragma pack(pop)

} // namespace

// Gives the core the model's clock, notices, message line, error log, questions and trade-serial
// store. It keeps only a reference, so it must not outlive the model that owns it.
class CTradeBarModel::CBarHost : public ITradeHost {
public:
    explicit CBarHost(CTradeBarModel& m) : m_m(m) {}
    DWORD Now() override { return m_m.Now(); }
    bool PostNotice(const TRADENOTICE& notice) override { return m_m.PostNotice(notice); }
    void ShowTradeMessage(const std::string& text) override { m_m.ShowTradeMessage(text); }
    void PostTextMessage(const std::string& text) override { m_m.PostTextMessage(text); }
    void LogError(const std::string& line) override { AppendLogLine(m_m.m_strErrLog, line.c_str()); }
    int Ask(const TRADEQUESTION& question) override { return m_m.m_view.Ask(question); }
    void AppendTriggerLog(const std::string& line) override
    {
        // Trigger lines go to a file per local day in the trade directory, named by the date in
        // YYYYMMDD form followed by "Cf.txt".
        AppendLogLine(m_m.m_strTradeDir + TimeText(m_m.Now(), "%Y%m%d") + "Cf.txt", line.c_str());
    }
    bool WriteTaIndex(WORD serial) override
    {
        // Stores the current trade serial so that Init can start the next run above it.
        return WritePrivateProfileString("System", "TaIndex", std::to_string(serial), m_m.m_strTradeIni);
    }

private:
    CTradeBarModel& m_m;
};

// The model's own receiver of its notifications: posted from any thread, handled on the GUI thread.
class CTradeBarModel::CNotifyTarget : public CMsgTarget {
public:
    // Registers itself under a window handle at construction and releases that handle at
    // destruction; copying is deleted so that only one object ever releases a handle.
    explicit CNotifyTarget(CTradeBarModel& m)
        : m_m(m), m_h(TokenRegister(static_cast<CMsgTarget*>(this), TokenKind::Window))
    {}
    ~CNotifyTarget() override { TokenRelease(m_h, TokenKind::Window); }
    CNotifyTarget(const CNotifyTarget&) = delete;
    CNotifyTarget& operator=(const CNotifyTarget&) = delete;
    HWND Handle() const { return m_h; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Messages that arrive after the model has stopped receiving, during teardown or before
        // the lists are attached, are dropped unread.
        if (!m_m.m_bReceiving)
            return 0;
        // For WM_TRADE_NOTIFY the lParam carries the TRADENOTICE that PostNotice handed over with
        // the message; a zero lParam is skipped.
        if (message == WM_TRADE_NOTIFY && lParam)
            m_m.OnPostedNotice(*reinterpret_cast<const TRADENOTICE*>(lParam));
        else if (message == WM_GW_CONNECTED || message == WM_GW_CLOSED)
            m_m.OnGatewayMessage(message, static_cast<DWORD>(wParam));
        return 0;
    }

private:
    CTradeBarModel& m_m;
    const HWND m_h;
};

// The order desk's questions and messages go to the bar's window and message line.
class CTradeBarModel::COrderHost final : public ITradeOrderDeskHost {
public:
    // Forwards the order desk's confirmations to the view and its texts to the bar's message path,
    // and gives it the model's clock.
    explicit COrderHost(CTradeBarModel& m) : m_m(m) {}
    void ShowTradeMessage(const std::string& text) override { m_m.ShowTradeMessage(text); }
    int Confirm3(const std::string& title, const std::string& text, const std::string& button) override
    {
        return m_m.m_view.Confirm3(title, text, button);
    }
    DWORD Now() override { return m_m.Now(); }

private:
    CTradeBarModel& m_m;
};

// The margin desk's sessions are the account desk's; its news goes to the bar's window.
class CTradeBarModel::CMarginHost final : public ITradeMarginDeskHost {
public:
    // Lets the margin desk reach sessions by account index and tells the view's order dialog when
    // margin figures have arrived.
    explicit CMarginHost(CTradeBarModel& m) : m_m(m) {}
    ITradeSession* SessionOf(std::size_t index) override { return m_m.SessionOf(index); }
    ITradeSession* CtpSessionOf(std::size_t index) override { return m_m.CtpSessionOf(index); }
    void ShowTradeMessage(const std::string& text) override { m_m.ShowTradeMessage(text); }
    std::string RateCacheDir() override { return m_m.m_strTradeDir2; }
    void MarginsArrived() override { m_m.m_view.OrderDialogMarginsArrived(); }

private:
    CTradeBarModel& m_m;
};

// Builds its own core from the market and the bar's host. The core is handed *m_pHost, so the host
// must already exist when the core is made; the desks after it all bind to m_core.
CTradeBarModel::CTradeBarModel(ITradeMarket& market, ITradeBarView& view, const std::string& homeDir,
                               ITradeSessionFactory& sessions)
    : m_fnNow([] { return static_cast<DWORD>(ClockNow()); }), m_strHome(homeDir), m_market(market), m_view(view),
      m_pHost(std::make_unique<CBarHost>(*this)), m_pOwnCore(std::make_unique<CTradeCore>(market, *m_pHost)),
      m_core(*m_pOwnCore), m_rows(m_core), m_gw(m_core), m_lists(m_core, [this] { return RowContext(); }),
      m_desk(m_core, sessions), m_pOrderHost(std::make_unique<COrderHost>(*this)),
      m_orders(m_core, m_market, m_set, *m_pOrderHost), m_pMarginHost(std::make_unique<CMarginHost>(*this)),
      m_margins(m_core, m_market, m_rows, *m_pMarginHost)
{
    // The notification target is made in the body, after every member it forwards to exists, and
    // SetPaths then fills the core's and the rows' paths.
    m_pNotify = std::make_unique<CNotifyTarget>(*this);
    SetPaths();
}

// Works on a core the caller owns, so nothing here frees it; the market comes from that core.
CTradeBarModel::CTradeBarModel(CTradeCore& core, ITradeBarView& view, const std::string& homeDir,
                               ITradeSessionFactory& sessions)
    : m_fnNow([] { return static_cast<DWORD>(ClockNow()); }), m_strHome(homeDir), m_market(core.Market()), m_view(view),
      m_pHost(std::make_unique<CBarHost>(*this)), m_core(core), m_rows(m_core), m_gw(m_core),
      m_lists(m_core, [this] { return RowContext(); }), m_desk(m_core, sessions),
      m_pOrderHost(std::make_unique<COrderHost>(*this)), m_orders(m_core, m_market, m_set, *m_pOrderHost),
      m_pMarginHost(std::make_unique<CMarginHost>(*this)), m_margins(m_core, m_market, m_rows, *m_pMarginHost)
{
    m_pNotify = std::make_unique<CNotifyTarget>(*this);
    SetPaths();
}

ITradeHost& CTradeBarModel::Host() { return *m_pHost; }

void CTradeBarModel::SetPaths()
{
    // Every file the bar keeps sits under the home directory; only the core's copy of the trade
    // directory is converted with Native.
    m_strTradeDir = m_strHome + "VuZoved\\";
    m_strTradeDir2 = m_strHome + "VuZoved2\\";
    m_strTradeIni = m_strHome + "VuZoved.ini";
    m_strErrLog = m_strHome + "TradeErrlog.txt";
    m_strLogFile = m_strHome + "log.txt";
    m_core.m_set.strTradeDir = Native(m_strTradeDir);
    m_rows.m_strTradeIni = m_strTradeIni;
    // Reads the proxy settings again on each call, so a changed ini file takes effect at the next
    // connection.
    m_fnProxy = [this] { return ReadProxySet(m_strHome + "bvterm.ini"); };
}

CTradeBarModel::~CTradeBarModel()
{
    // Receiving stops first, so nothing destroyed below is reached by a notice that is still
    // queued.
    m_bReceiving = false;
    const std::time_t now = ClockNow();
    std::tm tm{};
    localtime_r(&now, &tm);
    // Stamps the ratio caches with the local date written as year*10000 + month*100 + day; for
    // month 3, day 5 the last four digits are 0305.
    m_margins.SaveRatioCaches(static_cast<DWORD>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday));
    m_desk.CloseAll();
}

bool CTradeBarModel::Init()
{
    // Both trade directories and the ini are limited to the owner before anything secret is read
    // from or written to them.
    MakeOwnerOnlyDir(m_strTradeDir);
    MakeOwnerOnlyDir(m_strTradeDir2);
    MakeOwnerOnlyFile(m_strTradeIni); // it holds the brokers' authentication codes
    GetGatewayEnvelopeKey(m_strTradeIni, m_abEnvelopeKey);
    m_gwTimeouts = GetGatewayTimeouts(m_strTradeIni);
    LoadMessageLog();
    // The serial restarts 1000 above the value last written to TaIndex (42 gives 1042) and is cast
    // to WORD, so it wraps past 65535.
    m_core.SetTradeSerial(static_cast<WORD>(GetPrivateProfileInt("System", "TaIndex", 0, m_strTradeIni) + 1000));
    // Replay packets go back into the gateway handler itself.
    m_gw.m_fnPostReplay = [this](WORD id, BYTE market, DWORD no) { m_gw.OnReplayPacket(id, market, no); };
    // Initialization succeeds only when the login tables yield at least one entry.
    return m_login.Load(m_strTradeIni) > 0;
}

// Returns true when the exit has to wait for logouts; OnSecond then closes the frame once the
// accounts are gone or the deadline has passed.
bool CTradeBarModel::PrepareExit()
{
    // how long a gateway that takes no logout can hold the exit up
    constexpr DWORD kExitWaitSeconds = 5;
    // There is nothing to wait for while already closing or with no accounts, and the caller goes
    // on with the exit itself.
    if (m_bClosing || AccountCount() == 0)
        return false;
    LogoutAll();
    // without the timer's second nothing would close the frame again
    if (m_bTradingActive == TA_NONE && m_rows.m_bTradingActive == TA_NONE)
        return false;
    m_bExitWhenDone = true;
    // Sets the latest second at which OnSecond will close the frame even if a gateway never
    // answers the logout.
    m_tExitBy = Now() + kExitWaitSeconds;
    return true;
}

void CTradeBarModel::Shutdown()
{
    // Runs once; m_bClosing also stops RemoveAccount from reselecting accounts and stops OnTimer
    // from doing further work.
    if (m_bClosing)
        return;
    m_bClosing = true;
    // The messages and day files are saved before the accounts that feed them are removed.
    SaveMessageLog();
    m_core.SaveDayFiles();
    // With page -1 no page is shown, so removing accounts below does not refill a list.
    m_lists.SetShownPage(-1);
    // Removes accounts from last to first, so each removal leaves the lower indexes still to be
    // visited where they were.
    for (std::size_t i = AccountCount(); i-- > 0;)
        RemoveAccount(i);
    // the links that left end now, while the host their threads report to is still there
    m_desk.CloseLeft();
}

// ---------------------------------------------------------------- messages

void CTradeBarModel::AppendMessage(const std::string& text, BYTE kind, BYTE sub)
{
    // Each message is stamped " HH:MM:SS " in local time from the model's clock and stored in the
    // core's ring.
    TRADEMSG m;
    m.bKind = kind;
    m.bSub = sub;
    m.dwTime = Now();
    m.strText = TimeText(m.dwTime, " %H:%M:%S ") + text;
    m_core.AddMessage(std::move(m));
    // The message is shown later, when the posted notice reaches ShowLatestMessage on the target's
    // thread; while the model is not receiving it is only stored.
    PostNotice(TRADENOTICE{TN_LATESTMESSAGE, 0, 0, {}});
}

void CTradeBarModel::ShowLatestMessage()
{
    // The latest message is copied inside the braces, so the read lock is held only for the copy,
    // not while the view draws.
    TRADEMSG m;
    {
        auto tMsg = m_core.ReadMessages();
        const TRADEMSG* p = tMsg->m_arrMessage.Latest();
        // The ring's serial marks what was shown last, so a repeated notice with no new message
        // does nothing.
        if (!p || tMsg->m_arrMessage.Serial() == m_nMsgShown)
            return;
        m_nMsgShown = tMsg->m_arrMessage.Serial();
        m = *p;
    }
    const DWORD now = Now();
    // Only messages at most 5 seconds old are shown: stamped 100 and shown at 106, a message is
    // skipped. A stamp of 0, or one later than now after a clock change, is skipped too.
    if (m.dwTime == 0 || now < m.dwTime || now - m.dwTime > 5)
        return;
    // The colour follows the kind: 1 gives 0xFF0000, 128 gives 0x0000FF and any other kind gives
    // 0. A nonzero bSub also beeps.
    m_view.ShowMessageLine(m.strText, m.bKind == 1 ? 0xFF0000 : m.bKind == 128 ? 0x0000FF : 0);
    if (m.bSub)
        m_view.Beep();
}

void CTradeBarModel::ShowTradeMessage(const std::string& text, const BYTE* packet, int packetLen)
{
    // Cut to 299 characters on a UTF-8 boundary for both the message line and the error log.
    std::string t = CutChars(text, 299);
    // With the bar hidden, the text is not added to the message ring; the bar is only brought up,
    // when the setting asks for it.
    if (m_view.IsBarVisible())
        AppendMessage(t, 128, 1);
    else if (m_set.bShowBarOnMessages)
        m_view.ShowBar();
    AppendLogLine(m_strErrLog, t.c_str());
    // The packet is dumped to the log file only when it is not the gateway's login list.
    if (packet && packetLen > 0 && !PacketCarriesPassword(packet, packetLen))
        AppendBinaryLog(m_strLogFile, packet, packetLen);
}

void CTradeBarModel::PostTextMessage(const std::string& text)
{
    // The ring gets at most 1000 characters, while the frame is given the whole text.
    AppendMessage(CutChars(text, 1000), 128, 0);
    m_view.ShowFrameText(text);
}

bool CTradeBarModel::SaveMessageLog()
{
    // Writes the ring oldest first as fixed MSGLOGREC records, so LoadMessageLog reads them back
    // in the same order.
    const std::string path = Native(m_strTradeDir2 + "TradeMsg.Log");
    std::vector<MSGLOGREC> recs;
    {
        auto tMsg = m_core.ReadMessages();
        auto& ring = tMsg->m_arrMessage;
        for (std::size_t i = 0; i < ring.GetSize(); ++i) {
            const TRADEMSG& m = ring.Oldest(i);
            MSGLOGREC r{};
            r.bKind = m.bKind;
            r.bSub = m.bSub;
            r.dwTime = m.dwTime;
            std::string g = Utf8ToGbk(m.strText);
            // Text is stored only when its GBK form is shorter than 200 bytes, which leaves room
            // for a terminating zero; longer text is saved as an empty field while its kind, sub
            // and time are still kept.
            if (g.size() < sizeof r.szText)
                std::memcpy(r.szText, g.data(), g.size());
            recs.push_back(r);
        }
    }
    // With no messages the old file is removed and the save counts as done.
    if (recs.empty()) {
        std::remove(path.c_str());
        return true;
    }
    MakeOwnerOnlyDir(m_strTradeDir2);
    // Writes to a ".new" file and renames it over the log, so a failed write leaves the previous
    // log as it was.
    const std::string tmp = path + ".new";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(recs.data()),
                static_cast<std::streamsize>(recs.size() * sizeof(MSGLOGREC)));
        // A failed write returns before the rename; the temporary file is left behind.
        if (!f.good())
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool CTradeBarModel::LoadMessageLog()
{
    std::ifstream f(Native(m_strTradeDir2 + "TradeMsg.Log"), std::ios::binary);
    if (!f)
        return false;
    std::vector<TRADEMSG> loaded;
    MSGLOGREC r;
    // Reads at most 100 records and stops at the first short read, so a cut-off last record is
    // dropped.
    for (int n = 0; n < 100 && f.read(reinterpret_cast<char*>(&r), sizeof r); ++n) {
        TRADEMSG m;
        m.bKind = r.bKind;
        m.bSub = r.bSub;
        m.dwTime = r.dwTime;
        // strnlen keeps the conversion inside the 200-byte field even when it holds no zero byte.
        m.strText = GbkToUtf8(std::string_view(r.szText, strnlen(r.szText, sizeof r.szText)));
        loaded.push_back(std::move(m));
    }
    m_core.LoadMessages(std::move(loaded));
    // Marks everything just loaded as already shown, so the first notice after start does not
    // redisplay an old message.
    m_nMsgShown = m_core.ReadMessages()->m_arrMessage.Serial();
    return true;
}

std::string CTradeBarModel::MessageDigest(DWORD now)
{
    std::string out;
    auto tMsg = m_core.ReadMessages();
    auto& ring = tMsg->m_arrMessage;
    // Walks from newest to oldest, so the digest lists the latest message first.
    for (std::size_t i = ring.GetSize(); i-- > 0;) {
        const TRADEMSG& m = ring.Oldest(i);
        // Keeps messages stamped no later than now and at most 57600 seconds old, and only those
        // whose GBK form is under 200 bytes, the same limit SaveMessageLog uses.
        if (now >= m.dwTime && now - m.dwTime < 57601 && Utf8ToGbk(m.strText).size() < 200)
            out += m.strText + "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------- notifications

HWND CTradeBarModel::NotifyHandle() const { return m_pNotify->Handle(); }

bool CTradeBarModel::PostNotice(const TRADENOTICE& notice)
{
    // Refused while not receiving, so the caller learns that the notice went nowhere.
    if (!m_bReceiving)
        return false;
    ::PostMessageWithObject(m_pNotify->Handle(), WM_TRADE_NOTIFY, notice.kind, std::make_unique<TRADENOTICE>(notice));
    return true;
}

void CTradeBarModel::AttachLists(ITradeListView* list, ITradeListView* orderList)
{
    m_lists.Attach(list, orderList);
    // Notices are accepted only once the lists are attached, since the table-change handlers draw
    // into them.
    m_bReceiving = m_lists.Attached();
}

INFOCONTEXT CTradeBarModel::RowContext()
{
    INFOCONTEXT ctx;
    ctx.brokerNames = m_login.m_arrBrokerName;
    const std::size_t cur = CurrentAccount();
    // 0xFFFF stands for no current account; this happens only when the table is empty, because
    // CurrentAccount falls back to 0.
    ctx.wCurAccount = cur < AccountCount() ? static_cast<WORD>(cur) : 0xFFFF;
    // The callback holds a reference to the core's market, so it is valid only while that market
    // lives.
    ctx.fnOption = [&market = m_core.Market()](int c, TRADEOPTIONINFO& o) { return market.OptionInfo(c, o); };
    return ctx;
}

void CTradeBarModel::OnPostedNotice(const TRADENOTICE& notice)
{
    OnTradeNotify(notice.kind, notice.Arg(), notice.text);
}

std::size_t CTradeBarModel::AccountCount() { return m_core.AccountCount(); }

TRADEACCOUNT CTradeBarModel::AccountAt(std::size_t i) { return m_core.AccountAt(i); }

std::string CTradeBarModel::AccountTitle(std::size_t i)
{
    TRADEACCOUNT a = AccountAt(i);
    std::string name = FieldToUtf8(a.szName, sizeof a.szName);
    return name.empty() ? FieldText(a.szInvestor) : name;
}

void CTradeBarModel::OnTradeNotify(WPARAM code, LPARAM arg, const std::string& text)
{
    // Codes below 8 are table changes: the view is told of each account the core marked changed
    // for that table, then the lists refresh.
    if (code < 8) {
        for (WORD key : m_core.TakeChangedAccounts(code))
            m_view.AccountDataChanged(code, key);
        m_lists.OnTableChange(static_cast<int>(code), static_cast<LONG>(arg));
        return;
    }
    if (code == TN_MARGINDONE) {
        m_margins.OnRatesArrived();
        return;
    }
    // The remaining codes go through a table of member handlers; a code that is not in the table
    // is ignored.
    struct Entry {
        WPARAM code;
        void (CTradeBarModel::*fn)(WPARAM, LPARAM, const std::string&);
    };
    static const Entry kHandlers[] = {
        {TN_LATESTMESSAGE, &CTradeBarModel::OnNotifyLatestMessage},
        {TN_BANKCOMMAND, &CTradeBarModel::OnNotifyBankCommand},
        {TN_BANKBALANCE, &CTradeBarModel::OnNotifyBankText},
        {TN_TRANSFERLIST, &CTradeBarModel::OnNotifyBankText},
        {TN_BANKTOFUTURE, &CTradeBarModel::OnNotifyBankText},
        {TN_FUTURETOBANK, &CTradeBarModel::OnNotifyBankText},
        {TN_TRADINGNOTICE, &CTradeBarModel::OnNotifyBankText},
        {TN_SETTLEMENT, &CTradeBarModel::OnNotifySettlement},
        {TN_GWSETTLEMENT, &CTradeBarModel::OnNotifyGatewaySettlement},
        {TN_LOGINWAITENDED, &CTradeBarModel::OnNotifyLoginWaitEnded},
        {TN_DISCONNECTED, &CTradeBarModel::OnNotifyDisconnected},
        {TN_LOGINFAILED, &CTradeBarModel::OnNotifyLoginFailed},
        {TN_LOGINREFUSED, &CTradeBarModel::OnNotifyLoginRefused},
        {TN_INITDONE, &CTradeBarModel::OnNotifyTablesDone},
        {TN_POSITIONSDONE, &CTradeBarModel::OnNotifyTablesDone},
        {TN_PASSWORDCHANGED, &CTradeBarModel::OnNotifyPasswordChanged},
        {TN_FUNDSPASSWORDCHANGED, &CTradeBarModel::OnNotifyFundsPasswordChanged},
        {TN_NOTICE, &CTradeBarModel::OnNotifyNotice},
        {TN_SELFCLOSELIST, &CTradeBarModel::OnNotifySelfCloseList},
        {TN_MARGINCENTRE, &CTradeBarModel::OnNotifyMarginCentre},
        {TN_RELAYOUT, &CTradeBarModel::OnNotifyRelayout},
        {TN_REPAINTFRAME, &CTradeBarModel::OnNotifyRepaintFrame},
        {TN_CHANGEPASSWORD, &CTradeBarModel::OnNotifyChangePassword},
    };
    // Linear search over the table; the first entry matching the code runs and ends the dispatch.
    for (const Entry& e : kHandlers)
        if (e.code == code) {
            (this->*e.fn)(code, arg, text);
            return;
        }
}

void CTradeBarModel::OnNotifyLatestMessage(WPARAM, LPARAM, const std::string&) { ShowLatestMessage(); }

void CTradeBarModel::OnNotifyBankCommand(WPARAM, LPARAM arg, const std::string&)
{
    // Bank commands count only while the bank dialog is open for an account.
    if (!m_bBankDialogOpen)
        return;
    // The dialog's account is found by its id alone, with 0 in the reference's first field.
    ACCOUNTREF ref{0, m_wBankAccountId};
    WORD ai = m_core.FindAccountById(ref);
    ICtpAccountSession* ctp = ai == kNoAccount ? nullptr : CtpAccountOf(ai);
    CTPBANKSELECTION sel;
    // The selection ends when the account has no CTP session or the chosen bank index lies outside
    // that session's bank list, for example index 2 with two banks.
    if (!ctp || !m_rows.GetBankSelection(sel, false) || sel.nBankIndex < 0 ||
        sel.nBankIndex >= static_cast<int>(ctp->BankAccounts().size())) {
        m_rows.EndBankSelection();
        return;
    }
    // Clears this function's copy of the passwords at once; the request itself goes out through
    // the session.
    std::memset(sel.szFundsPassword, 0, sizeof sel.szFundsPassword);
    std::memset(sel.szBankPassword, 0, sizeof sel.szBankPassword);
    // An unknown command sends nothing.
    switch (arg) {
    case BANK_BALANCE:
        ctp->QueryBankBalance();
        break;
    case BANK_TRANSFERLIST:
        ctp->QueryTransferList();
        break;
    case BANK_FUTURETOBANK:
        ctp->TransferToBank();
        break;
    case BANK_BANKTOFUTURE:
        ctp->TransferFromBank();
        break;
    default:
        break;
    }
    // the bar's copies of the passwords go when the request leaves (the session takes them then; a
    // request held back by the session's gate leaves later) or when the dialog closes
}

void CTradeBarModel::OnNotifyBankText(WPARAM code, LPARAM, const std::string& text)
{
    // Every code routed to this handler has an entry here, so at() always finds one.
    static const std::map<WPARAM, const char*> titles = {{TN_BANKBALANCE, "银行帐户余额"},
                                                         {TN_TRANSFERLIST, "转帐明细"},
                                                         {TN_BANKTOFUTURE, "银行=>期货转帐"},
                                                         {TN_FUTURETOBANK, "期货=>银行转帐"},
                                                         {TN_TRADINGNOTICE, "交易通知"}};
    // Trading notices are always shown; bank answers only while the bank dialog is open.
    if (code == TN_TRADINGNOTICE || m_bBankDialogOpen)
        m_view.ShowSystemMessage(text, titles.at(code), 2);
}

void CTradeBarModel::OnNotifySettlement(WPARAM, LPARAM, const std::string& text)
{
    // The text starts with a 14-byte header: byte 0 is the broker index and bytes 1 to 13 the
    // investor id; the statement follows in GBK.
    if (text.size() < 14)
        return;
    const BYTE idx = static_cast<BYTE>(text[0]);
    char inv[14] = {};
    std::memcpy(inv, text.data() + 1, 13);
    long ai = -1;
    {
        auto tAcc = m_core.ReadAccounts();
        auto& a = tAcc->m_arrAccount;
        // The loop does not stop at a match, so when several CTP accounts share the broker and
        // investor id, the last one in the table wins.
        for (std::size_t i = 0; i < a.GetSize(); ++i)
            if (a[i].bBroker == idx && std::strncmp(a[i].szInvestor, inv, 13) == 0 && a.Session(i) &&
                a.Session(i)->GetKind() == ITradeSession::Kind::Ctp)
                ai = static_cast<long>(i);
    }
    ICtpAccountSession* ctp = ai < 0 ? nullptr : CtpAccountOf(static_cast<std::size_t>(ai));
    if (!ctp)
        return;
    // asked for from the account menu: only to be read
    if (ctp->SettlementAskedByMenu()) {
        m_view.ShowSystemMessage(GbkToUtf8(std::string_view(text).substr(14)), "查询结算单", 19);
        return;
    }
    const TRADEACCOUNT a = AccountAt(static_cast<std::size_t>(ai));
    bool ok = true;
    // Only an account outside any group asks the user; a group member's statement is confirmed
    // without asking.
    if (a.nGroup == 0) {
        ok = m_view.AskSettlement(GbkToUtf8(std::string_view(text).substr(14))) == 1;
        // A refused statement counts as a failed login when trading was not yet active, so the
        // exit logic sees activity.
        if (!ok && m_bTradingActive == TA_NONE)
            m_bTradingActive = TA_LOGINFAILED;
    }
    ctp->AnswerSettlement(ok);
    if (ok)
        m_view.FocusVisiblePage();
}

void CTradeBarModel::OnNotifyGatewaySettlement(WPARAM, LPARAM, const std::string& text)
{
    // Same 14-byte header as a CTP settlement; the first account matching broker and investor id
    // takes it.
    if (text.size() < 14)
        return;
    const BYTE idx = static_cast<BYTE>(text[0]);
    for (std::size_t i = 0; i < AccountCount(); ++i) {
        TRADEACCOUNT a = AccountAt(i);
        if (a.bBroker != idx || std::strncmp(a.szInvestor, text.data() + 1, 13) != 0)
            continue;
        // The user's answer only decides whether the page gets focus; the settlement reply is sent
        // for the account in every case.
        if (a.nGroup == 0 && m_view.AskSettlement(GbkToUtf8(std::string_view(text).substr(14))) == 1)
            m_view.FocusVisiblePage();
        SendGatewaySettlement(i);
        break;
    }
}

void CTradeBarModel::OnNotifyLoginWaitEnded(WPARAM, LPARAM, const std::string&)
{
    // A negative group means no login wait is open.
    if (m_nLoginWaitGroup < 0)
        return;
    for (std::size_t i = AccountCount(); i-- > 0;) {
        TRADEACCOUNT a = AccountAt(i);
        // Group 0 is a single-account login, matched by broker and investor; for a group, every
        // member still not logged in is failed quietly.
        if (m_nLoginWaitGroup == 0) {
            if (a.bBroker == m_nLoginWaitBroker && FieldText(a.szInvestor) == m_strLoginWaitInvestor) {
                OnAccountLoginFailed(i, true);
                break;
            }
        } else if (a.nGroup == m_nLoginWaitGroup && !(a.bLogin & 1)) {
            OnAccountLoginFailed(i, true);
        }
    }
    CloseLoginWait();
}

void CTradeBarModel::OnNotifyDisconnected(WPARAM, LPARAM arg, const std::string&)
{
    // The message goes out before the account lookup, so it is shown even when no account matches
    // the session.
    AppendMessage("交易断线, 正在重连.....", 128, 1);
    long ai = FindAccountBySession(arg);
    CTradeBook::ACCOUNTDONE done;
    if (ai >= 0) {
        // a session that already logged in again (the notice came late) stays logged in
        ITradeSession* s = SessionOf(static_cast<std::size_t>(ai));
        // Marks LinkBack when the session's link already checks as up again, otherwise LinkLost.
        done = m_core.Book().MarkAccount(CTradeBook::ACCOUNTAT::Row(static_cast<std::size_t>(ai)),
                                         s && s->CheckLink() == 0 ? CTradeBook::AccountMark::LinkBack
                                                                  : CTradeBook::AccountMark::LinkLost);
    }
    {
        auto tAcc = m_core.ReadAccounts();
        auto& a = tAcc->m_arrAccount;
        bool any = false;
        for (std::size_t i = 0; i < a.GetSize(); ++i)
            any = any || (a[i].bLogin & 1);
        // The bar stays logged in while any account keeps bit 0 of bLogin.
        if (!any)
            m_bLoggedIn = 0;
    }
    if (done.Found())
        m_setAnnounced.erase(WORD(done.after.wKey));
}

void CTradeBarModel::OnNotifyLoginFailed(WPARAM, LPARAM arg, const std::string&)
{
    long ai = FindAccountBySession(arg);
    if (ai >= 0)
        OnAccountLoginFailed(static_cast<std::size_t>(ai), false);
}

void CTradeBarModel::OnNotifyLoginRefused(WPARAM, LPARAM, const std::string& text)
{
    AppendMessage("交易登录失败 " + text, 128, 0);
    m_view.ShowSystemMessage(text, "交易登录失败", 0);
}

void CTradeBarModel::OnNotifyTablesDone(WPARAM code, LPARAM arg, const std::string&)
{
    long ai = FindAccountBySession(arg);
    if (ai < 0)
        return;
    // Only the init answer means a fresh login; both the init and the positions answers ask for
    // the position rates and the expiry summary.
    if (code == TN_INITDONE)
        OnAccountLoggedIn(static_cast<std::size_t>(ai));
    ICtpAccountSession* ctp = CtpAccountOf(static_cast<std::size_t>(ai));
    const WORD id = AccountAt(static_cast<std::size_t>(ai)).wKey;
    m_margins.AskPositionRates(static_cast<std::size_t>(ai));
    if (ctp && m_set.nPosRemainDays > 0) {
        std::string summary = ExpirySummary(id, static_cast<DWORD>(ctp->TradingDay()));
        if (!summary.empty())
            m_view.ShowSystemMessage(summary, "快到期持仓汇总", 0);
    }
    // the rows may have come back without their links (a login's day switch put them back): the
    // stops are tied to them again
    m_core.OnTradeDataChanged(0, id, false);
}

void CTradeBarModel::OnNotifyPasswordChanged(WPARAM, LPARAM arg, const std::string&)
{
    long ai = FindAccountBySession(arg);
    ICtpAccountSession* ctp = ai < 0 ? nullptr : CtpAccountOf(static_cast<std::size_t>(ai));
    if (!ctp)
        return;
    TRADEACCOUNT stored = AccountAt(static_cast<std::size_t>(ai));
    // The session writes its new password into the copied record, and the book then takes it from
    // there.
    ctp->StorePassword(stored);
    m_core.Book().SetPassword(static_cast<std::size_t>(ai), stored.szPassword);
    // A change made as part of a login is not announced as a separate success.
    if (!(ctp->LoginFlags() & LF_LOGGINGIN))
        AppendMessage("修改交易密码成功", 0, 1);
}

void CTradeBarModel::OnNotifyFundsPasswordChanged(WPARAM, LPARAM, const std::string&)
{
    AppendMessage("修改资金密码成功", 0, 1);
}

void CTradeBarModel::OnNotifyNotice(WPARAM, LPARAM, const std::string& text)
{
    m_view.ShowSystemMessage(NoticeToText(text), "通知", 3);
}

void CTradeBarModel::OnNotifySelfCloseList(WPARAM, LPARAM arg, const std::string&)
{
    long ai = FindAccountBySession(arg);
    if (ai >= 0)
        m_view.ShowOptionSelfCloseList(AccountAt(static_cast<std::size_t>(ai)).wKey);
}

void CTradeBarModel::OnNotifyMarginCentre(WPARAM, LPARAM, const std::string& text) { m_view.OpenMarginCenter(text); }

void CTradeBarModel::OnNotifyRelayout(WPARAM, LPARAM, const std::string&) { m_view.Relayout(); }

void CTradeBarModel::OnNotifyRepaintFrame(WPARAM, LPARAM, const std::string&) { m_view.RepaintFrame(); }

// Runs once per login. It switches the trading day if needed, marks the account logged in, loads
// its cached ratios and writes the login line, then ends the login wait when this account or its
// whole group is in.
void CTradeBarModel::OnAccountLoggedIn(std::size_t i)
{
    TRADEACCOUNT a = AccountAt(i);
    std::vector<std::string> dayNotes;
    // A login that reports a different trading day moves the core to that day; the old day's files
    // are saved first only when a day was already set.
    if (a.dwTradingDay && a.dwTradingDay != m_core.GetTradingDay()) {
        if (m_core.GetTradingDay()) {
            m_core.NoteLocalOrdersSetAside(a.dwTradingDay);
            m_core.SaveDayFiles();
        }
        // a CTP session reports its login after its first positions answer: those rows are the
        // front's word on the account today and outrank what the day's files kept of it
        const bool answered = CtpAccountOf(i) != nullptr;
        // whole tells the core that the session's positions answer was complete, not partial.
        const bool whole = answered && m_core.PositionsAnswered(a.wKey);
        // The account's current position rows are copied before LoadDayFiles replaces the tables,
        // then put back over what the files held.
        std::vector<TRADEPOSITION> own;
        if (answered) {
            auto tPos = m_core.ReadPositions();
            for (std::size_t k = 0; k < tPos->m_arrPosition.GetSize(); ++k)
                if (tPos->m_arrPosition[k].acc.wId == a.wKey)
                    own.push_back(tPos->m_arrPosition[k]);
        }
        m_core.SetTradingDay(a.dwTradingDay);
        // each damage of the day's files is told once, in the trader's words, after the login's line
        m_core.LoadDayFiles(&dayNotes);
        if (answered)
            m_core.ReplaceAccountPositions(a.wKey, own, whole);
        m_core.PostDayTablesChanged();
    }
    SettleStoredOrders(i);
    m_core.Book().MarkAccount(CTradeBook::ACCOUNTAT::Row(i), CTradeBook::AccountMark::LoggedIn);
    m_margins.LoadRatioCache(i);
    m_bTradingActive = TA_LOGGEDIN;
    m_bLoggedIn = 1;
    // Adds the account to the announced set, so CheckGatewayLogins does not report the same login
    // twice.
    m_setAnnounced.insert(WORD(a.wKey));
    // With the bar hidden, the frame is stepped and the current account reshown so the view
    // catches up.
    if (!m_view.IsBarVisible()) {
        m_view.PostFrameStep(120, 3);
        SelectAccount(CurrentAccount());
    }
    std::string text = AccountTitle(i) + " 交易登录成功 ";
    if (ICtpAccountSession* ctp = CtpAccountOf(i))
        text += GbkToUtf8(ctp->LoginMessage());
    AppendMessage(text, 0, 1);
    for (const std::string& n : dayNotes)
        ShowTradeMessage(n);
    // what the login's day switch set aside is the line's last word
    ShowSetAsideNote();
    if (a.nGroup == 0) {
        if (m_nLoginWaitGroup >= 0)
            CloseLoginWait();
        SelectAccount(CurrentAccount());
        m_view.FocusVisiblePage();
        return;
    }
    // Counts the group's members and how many have bit 0 set; when the counts are equal, the whole
    // group is in.
    int members = 0, in = 0;
    for (std::size_t k = 0; k < AccountCount(); ++k) {
        TRADEACCOUNT b = AccountAt(k);
        if (b.nGroup == a.nGroup) {
            ++members;
            in += (b.bLogin & 1) ? 1 : 0;
        }
    }
    if (members == in) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "组交易登录全部成功(共%d个帐户)", members);
        AppendMessage(buf, 0, 1);
        if (m_nLoginWaitGroup == a.nGroup)
            CloseLoginWait();
    }
}

void CTradeBarModel::OnAccountLoginFailed(std::size_t i, bool quiet)
{
    // The book stamps the failure with the current time; an account the book no longer has ends
    // the handling here.
    const CTradeBook::ACCOUNTDONE done =
        m_core.Book().MarkAccount(CTradeBook::ACCOUNTAT::Row(i), CTradeBook::AccountMark::LoginFailed, Now());
    if (!done.Found())
        return;
    const TRADEACCOUNT& a = done.after;
    if (m_bTradingActive == TA_NONE)
        m_bTradingActive = TA_LOGINFAILED;
    bool shown = false; // the failure went to the message line, not into the login-wait window
    if (!quiet) {
        std::string text = FieldText(a.szInvestor) + " ";
        ICtpAccountSession* ctp = CtpAccountOf(i);
        const BYTE flags = ctp ? ctp->LoginFlags() : 0;
        // The low four bits of the session's login flags say whether the session has its own error
        // text; without them a plain failure line is used.
        if (!ctp || (flags & 0x0F) == 0)
            text += "交易登录失败";
        else
            text += GbkToUtf8(ctp->ErrorMessage()) +
                    ((flags & LF_CHANGED) ? "修改密码成功, 请重新登录" : "\r\n请重新登录修改");
        // With the bar hidden and a login wait open, the text goes into that window with a beep
        // instead of the message line.
        if (!m_view.IsBarVisible() && m_view.LoginWaitOpen()) {
            m_view.SetLoginWaitText(text);
            m_view.Beep();
        } else {
            AppendMessage(text, 128, 1);
            shown = true;
        }
    }
    if (CtpAccountOf(i))
        m_desk.Drop(i);
    // allFailed holds when every member of the account's group has bit 1 of bLogin set; allInGroup
    // holds when every account in the table belongs to that group.
    bool allFailed = true, allInGroup = true;
    for (std::size_t k = 0; k < AccountCount(); ++k) {
        TRADEACCOUNT b = AccountAt(k);
        if (b.nGroup != a.nGroup)
            allInGroup = false;
        else if (!(b.bLogin & 2))
            allFailed = false;
    }
    // the login waited for is over: its window goes (a group's once every member failed)
    const bool waited = a.nGroup == 0 ? m_nLoginWaitGroup == 0 && a.bBroker == m_nLoginWaitBroker &&
                                            FieldText(a.szInvestor) == m_strLoginWaitInvestor
                                      : m_nLoginWaitGroup == a.nGroup && allFailed;
    if (shown && waited)
        CloseLoginWait();
    // The frame is stepped when a lone single account fails, or when a group whose accounts make
    // up the whole table has failed entirely.
    if ((a.nGroup == 0 && AccountCount() == 1) || (a.nGroup != 0 && allFailed && allInGroup))
        m_view.PostFrameStep(120, 0);
}

// ---------------------------------------------------------------- current account

std::size_t CTradeBarModel::CurrentAccount()
{
    // Finds the current account by key, so the choice survives rows moving; a key not found, or an
    // empty table, gives 0, which callers check against AccountCount.
    auto tAcc = m_core.ReadAccounts();
    auto& a = tAcc->m_arrAccount;
    for (std::size_t i = 0; i < a.GetSize(); ++i)
        if (a[i].wKey == m_wCurAccountKey)
            return i;
    return 0;
}

void CTradeBarModel::SelectAccount(std::size_t i)
{
    // An index past the end clears the view's current-account text.
    if (i >= AccountCount()) {
        m_view.ShowCurrentAccount("");
        return;
    }
    m_wCurAccountKey = AccountAt(i).wKey;
    m_view.ShowCurrentAccount(AccountTitle(i));
}

// Unlike SelectAccount, this does not check i and does not update the view; i must be a valid row.
void CTradeBarModel::SetCurrentAccount(std::size_t i) { m_wCurAccountKey = AccountAt(i).wKey; }

void CTradeBarModel::BankDialogOpened(WORD accountKey)
{
    m_wBankAccountId = accountKey;
    m_bBankDialogOpen = true;
}

void CTradeBarModel::SetFileKey(const BYTE (&key)[8]) { std::memcpy(m_abFileKey, key, sizeof m_abFileKey); }

// ---------------------------------------------------------------- timer

void CTradeBarModel::CloseLoginWait()
{
    // A group of -1 is the state that every login-wait check here reads as no wait open.
    m_nLoginWaitGroup = -1;
    m_rows.CloseLoginWait();
    m_view.CloseLoginWait();
}

// Called several times a second; most of the work is throttled to every fifth call, through
// OnSecond.
void CTradeBarModel::OnTimer(DWORD now)
{
    // logged in while any account is: a reconnection sets its account's login bit on the
    // session's side and the bar learns it here, within a tick
    {
        auto tAcc = m_core.ReadAccounts();
        bool any = false;
        for (std::size_t i = 0; i < tAcc->m_arrAccount.GetSize() && !any; ++i)
            any = (tAcc->m_arrAccount[i].bLogin & 1) != 0;
        m_bLoggedIn = any ? 1 : 0;
    }
    // the sessions' progress texts of a running login
    if (m_nLoginWaitGroup >= 0) {
        std::vector<std::string> t = m_rows.LoginWaitTexts();
        // Only a newly added progress text is shown, always the latest; m_nLoginWaitTexts is reset
        // to 0 whenever a wait opens.
        if (t.size() > m_nLoginWaitTexts) {
            m_nLoginWaitTexts = t.size();
            m_view.SetLoginWaitText(t.back());
        }
    }
    // a CTP session marks trading active at its login answer, before the bar hears of the account
    if (m_bClosing || (m_bTradingActive == TA_NONE && m_rows.m_bTradingActive == TA_NONE))
        return;
    // The fifth call after a reset runs OnSecond and sets the counter back to 0.
    if (++m_nTick < 5)
        return;
    m_nTick = 0;
    OnSecond(now);
}

std::string CTradeBarModel::ExpiryHeader()
{
    return "合约                           方向       总仓      可用     到期日 剩余天数\r\n" + std::string(76, '-') +
           "\r\n";
}

std::string CTradeBarModel::ExpiryLine(const std::string& code, bool shortSide, LONG total, LONG available,
                                       DWORD expiry, int days)
{
    // The code is cut or padded to 31 bytes, so the direction column lines up under the header.
    std::string c = code.substr(0, 31);
    c.resize(31, ' ');
    char nums[64];
    std::snprintf(nums, sizeof nums, "%9d %9d %10u %6d\r\n", static_cast<int>(total), static_cast<int>(available),
                  static_cast<unsigned>(expiry), days);
    return c + (shortSide ? "卖" : "买") + "   " + nums;
}

std::string CTradeBarModel::ExpirySummary(WORD accountId, DWORD tradingDay)
{
    // Turns a YYYYMMDD number into the local time of that day's midnight; tm_isdst = -1 lets
    // mktime choose summer time.
    auto midnight = [](DWORD ymd) -> long long {
        std::tm tm{};
        tm.tm_year = static_cast<int>(ymd / 10000) - 1900;
        tm.tm_mon = static_cast<int>(ymd / 100 % 100) - 1;
        tm.tm_mday = static_cast<int>(ymd % 100);
        tm.tm_isdst = -1;
        return static_cast<long long>(std::mktime(&tm));
    };
    // A trading day below 19000101 cannot be read as a date, and a zero day limit turns the
    // summary off.
    if (tradingDay < 19000101 || m_set.nPosRemainDays <= 0)
        return {};
    const long long from = midnight(tradingDay);
    std::string lines;
    std::vector<TRADEPOSITION> v;
    {
        auto tPos = m_core.ReadPositions();
        for (std::size_t i = 0; i < tPos->m_arrPosition.GetSize(); ++i)
            if (tPos->m_arrPosition[i].acc.wId == accountId && tPos->m_arrPosition[i].key[0] >= 48)
                v.push_back(tPos->m_arrPosition[i]);
    }
    for (TRADEPOSITION& p : v) {
        BYTE key9[9];
        // The contract lookup key is the position's first 7 key bytes followed by the 2 bytes of
        // its index.
        std::memcpy(key9, p.key, 7);
        std::memcpy(key9 + 7, &p.wIndex, 2);
        int c = m_market.FindContract(key9);
        DWORD expiry = c < 0 ? 0 : m_market.ExpiryDate(c);
        // Positions whose contract is not found (expiry 0) or whose expiry is not a plausible date
        // are left out.
        if (expiry < 19000101 || expiry > 99991231)
            continue;
        // Adding half a day before dividing rounds to the nearest whole day, so a 23-hour or
        // 25-hour day from a summer-time change still counts as one. For example, three days with
        // one 23-hour day give (3*86400 - 3600 + 43200) / 86400 = 3.
        const int days = static_cast<int>((midnight(expiry) - from + 43200) / 86400);
        if (days > m_set.nPosRemainDays)
            continue;
        const std::string code = FieldToUtf8(p.szCode, sizeof p.szCode);
        if (p.nLong > 0)
            lines += ExpiryLine(code, false, p.nLong, p.nLong - p.nLongFrozen, expiry, days);
        if (p.nShort > 0)
            lines += ExpiryLine(code, true, p.nShort, p.nShort - p.nShortFrozen, expiry, days);
    }
    return lines.empty() ? std::string() : ExpiryHeader() + lines;
}

void CTradeBarModel::OnSecond(DWORD now)
{
    m_desk.OnSecond(now);
    // due queries: one kind a second, in turn
    if (now - m_tLastQuery > 2 || now < m_tLastQuery) {
        const int k = m_nNextQueryKind;
        if (m_atDue[k]) {
            m_atDue[k] = 0;
            QueryAccounts(k, false, 0xFFFF);
        }
        m_nNextQueryKind = (k + 1) % 4;
    }
    // the order tables' day files at most once a minute
    if (now - m_tLastSave > 60) {
        m_tLastSave = now;
        for (TradeTable t : {TT_ORDER, TT_TRIGGER, TT_ARB, TT_PARKED})
            m_core.RewriteDayFile(t);
    }
    // unconfirmed orders and aged one-key orders; the cancels name their orders by key, for the
    // table may change before each goes out
    std::vector<ORDERKEY> cancel;
    const DWORD autoCancel =
        m_set.bOnekeyAutoDel && m_set.nOnekeyAutoDelSecs > 0 ? static_cast<DWORD>(m_set.nOnekeyAutoDelSecs) : 0;
    // The core fills cancel with unconfirmed orders, and with one-key orders older than the set
    // number of seconds when auto-delete is on; autoCancel 0 turns the aging off.
    const int unconfirmed = m_core.CheckUnconfirmedOrders(now, autoCancel, cancel);
    for (int n = 0; n < unconfirmed; ++n)
        ShowTradeMessage("委托超过10秒未确认");
    if (unconfirmed)
        m_core.PostTableChange(TN_ORDERS);
    for (const ORDERKEY& k : cancel)
        m_core.CancelOrder(k, true);

    // accounts, last to first
    bool anyLoggedIn = false, removed = false;
    // Walks from last to first, so RemoveAccount inside the loop does not shift any account still
    // to be visited.
    for (std::size_t i = AccountCount(); i-- > 0;) {
        TRADEACCOUNT a = AccountAt(i);
        // A pending position refresh fires more than one second after its set time, queries
        // positions then funds for that one account, and clears the refresh.
        if (a.bPosRefresh && now > a.dwPosRefreshTime + 1) {
            QueryAccounts(1, true, i);
            QueryAccounts(0, true, i);
            m_core.Book().NotePositionRefresh(i, 0, 0);
        }
        ITradeSession* s = SessionOf(i);
        auto* gc = dynamic_cast<CGatewayConn*>(s);
        // An account is removed when it failed outside a running login, or when its gateway link
        // has been retired; the removal itself waits below until the account is inactive and its
        // stamp is due.
        const bool toRemove = (!m_bLoginRunning && a.bState == AS_FAILED) || (gc && gc->m_bRetired);
        if (gc)
            gc->ExpireHeld();
        if (gc && gc->State() == CGatewayConn::kConnected) {
            gc->CheckIdle();
        } else if (gc && !toRemove && now - gc->LastAttempt() > 60 && a.nStation >= 0 &&
                   static_cast<std::size_t>(a.nStation) < m_login.m_arrStation.size()) {
            const TRADESTATION& st = m_login.m_arrStation[static_cast<std::size_t>(a.nStation)];
            gc->m_wHint = static_cast<WORD>(i);
            gc->m_wAccountId = a.wKey;
            gc->m_proxy = gw::ProxySettings{};
            ProxySet p = m_fnProxy();
            // A proxy type of 3 or more is sent as an HTTP proxy; lower types pass through as they
            // are.
            if (p.nUsed > 0)
                gc->m_proxy = gw::ProxySettings{p.nUsed >= 3 ? gw::kProxyHttp : p.nUsed, p.strAddress,
                                                static_cast<uint16_t>(p.nPort), p.strId, p.strPwd};
            gc->Connect(FieldText(st.szAddress), static_cast<uint16_t>(st.dwPort));
        }
        if (a.bLogin & 1)
            anyLoggedIn = true;
        // Removal waits until the account is no longer active and the clock has reached its stamp.
        if (!(a.bState & AS_ACTIVE) && toRemove && now >= a.dwStamp) {
            RemoveAccount(i);
            removed = true;
            continue;
        }
        // Each active CTP account runs at most one queued query per pass.
        if (ICtpAccountSession* ctp = s ? s->CtpAccount() : nullptr; ctp && (a.bState & AS_ACTIVE))
            ctp->RunNextQuery();
    }
    if (!anyLoggedIn)
        m_bLoggedIn = 0;
    if (removed)
        m_lists.RefillPage(IP_FUNDS);
    // the logouts of the exit are out once their links have gone
    if (m_bExitWhenDone && ((AccountCount() == 0 && !m_desk.Leaving()) || now >= m_tExitBy)) {
        m_bExitWhenDone = false;
        m_bTradingActive = TA_NONE;
        m_bLoggedIn = 0;
        m_view.CloseMainFrame();
    }
    // Position prices are recomputed only while the positions page is shown, and at most once per
    // pass more than 5 seconds after the last.
    if (m_lists.Shows(IP_POSITIONS) && now - m_tLastPricePass > 5) {
        m_tLastPricePass = now;
        UpdatePositionPrices();
    }
}

void CTradeBarModel::UpdatePositionPrices()
{
    if (m_core.UpdatePositionPrices())
        m_core.PostTableChange(TN_POSITIONS);
}

void CTradeBarModel::RemoveAccount(std::size_t i)
{
    // The key is read before the removal so the current account can be kept by identity.
    const WORD cur = m_wCurAccountKey;
    const WORD id = AccountAt(i).wKey;
    m_desk.Drop(i);
    m_core.RemoveAccount(i);
    m_setAnnounced.erase(id);
    // the current account stays the same account; when it was the one removed, the first takes over
    if (id == cur || AccountCount() == 0)
        m_wCurAccountKey = AccountCount() ? AccountAt(0).wKey : CTradeAccountTable::kNoKey;
    if (!m_bClosing)
        SelectAccount(CurrentAccount());
}

void CTradeBarModel::QueryAccounts(int kind, bool force, std::size_t accountIndex)
{
    // Kinds 0 to 4 index the five-entry arrays below; kind 4 asks again for positions.
    if (kind < 0 || kind > 4)
        return;
    const DWORD now = Now();
    if (!force) {
        // When the clock went back, the sent time is reset and the kind marked due, so the next
        // OnSecond pass sends it.
        if (now < m_atSent[kind]) {
            m_atSent[kind] = now;
            m_atDue[kind] = now;
            return;
        }
        // A kind sent less than 3 seconds ago is only marked due: sent at 100 and asked again at
        // 101, it waits for a later OnSecond pass. Throttled kind 4 marks kinds 1 and 2 instead.
        if (now - m_atSent[kind] < 3) {
            if (kind == 4) {
                m_atDue[1] = m_atDue[2] = now;
            } else {
                m_atDue[kind] = now;
            }
            return;
        }
    }
    // A kind 4 query also marks kind 2 due, so the orders follow the positions.
    if (kind == 4)
        m_atDue[2] = now;
    // Kinds 2 and 3, orders and fills, are not sent at all when the setting turns order queries
    // off.
    if ((kind == 2 || kind == 3) && m_set.bNoOrderQueries)
        return;
    m_tLastQuery = now;
    // The sent time is stamped for queries to all accounts, or when only one account exists, so a
    // forced query to one of several accounts does not hold back the others.
    if (AccountCount() == 1 || accountIndex >= 0xFFFF)
        m_atSent[kind] = now;
    static const WORD types[] = {0x4000, 0x4100, 0x4200, 0x4300, 0x4100};
    for (std::size_t i = 0; i < AccountCount(); ++i) {
        if (accountIndex < 0xFFFF && i != accountIndex)
            continue;
        TRADEACCOUNT a = AccountAt(i);
        // Accounts whose broker index lies outside the login tables, or that have no session, are
        // skipped.
        if (a.bBroker >= m_login.m_arrBroker.size())
            continue;
        ITradeSession* s = SessionOf(i);
        if (!s)
            continue;
        if (ICtpAccountSession* ctp = s->CtpAccount()) {
            using T = ICtpAccountSession::Table;
            static const T tables[] = {T::Funds, T::Positions, T::Orders, T::Fills, T::Positions};
            ctp->QueryTable(tables[kind]);
        } else if (s->GetKind() == ITradeSession::Kind::Gateway) {
            SendGatewayQuery(i, types[kind]);
        }
    }
}

void CTradeBarModel::SendGatewayQuery(std::size_t i, WORD type)
{
    ITradeSession* s = SessionOf(i);
    // No request goes out while the core reports the account's link as not up; in that case no
    // serial is used.
    if (!s || m_core.CheckLink(static_cast<WORD>(i)) != 0)
        return;
    TRADEACCOUNT a = AccountAt(i);
    // Each gateway query takes the next trade serial, which wraps as a WORD.
    WORD serial = m_core.GetTradeSerial();
    m_core.SetTradeSerial(static_cast<WORD>(serial + 1));
    auto p = gw::BuildRequest16(type, serial, a.wSlot, a.wId);
    s->SendPacket(std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

void CTradeBarModel::SendGatewaySettlement(std::size_t i)
{
    TRADEACCOUNT a = AccountAt(i);
    // The settlement confirmation takes its serial from the packet counter, not the trade serial,
    // and is sent without a link check.
    auto p = gw::BuildRequest16(0x1100, m_core.NextPacketSerial(), a.wSlot, a.wId);
    if (ITradeSession* s = SessionOf(i))
        s->SendPacket(std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

// ---------------------------------------------------------------- accounts

std::string CTradeBarModel::GroupFilePath(int group) const
{
    char name[32];
    // The group number is padded to two digits; group 7 is "Team07.txt".
    std::snprintf(name, sizeof name, "Team%02d.txt", group);
    return Native(m_strTradeDir2 + name);
}

// Starts a login from the dialog's choice and returns an empty string on success or the error text
// already posted to the frame. The choice is wiped on every return path.
std::string CTradeBarModel::GroupLogin(TRADELOGINCHOICE& c)
{
    struct Wiper {
        TRADELOGINCHOICE& c;
        ~Wiper() { c.Wipe(); }
    } wiper{c};
    // an account is its broker and investor id (the account-state key): the same number at
    // another broker is another account
    for (std::size_t i = 0; i < AccountCount(); ++i)
        if ((AccountAt(i).bLogin & 1) && AccountAt(i).bBroker == m_login.m_nCurBroker &&
            FieldText(AccountAt(i).szInvestor) == c.strAccount) {
            PostTextMessage("禁止重复登录!");
            return "禁止重复登录!";
        }
    // The station must index the loaded station table.
    if (c.nStation < 0 || static_cast<std::size_t>(c.nStation) >= m_login.m_arrStation.size()) {
        PostTextMessage("未选择主站, 无法登录!");
        return "未选择主站, 无法登录!";
    }
    if (!IsValidInvestorId(c.strAccount) || c.strPassword.size() > 16) {
        PostTextMessage("交易帐号或密码格式有误!");
        return "交易帐号或密码格式有误!";
    }
    if (m_nLoginWaitGroup >= 0)
        CloseLoginWait();
    m_bLoginRunning = true;
    // the dialog's choice holds for the sessions this login starts, not for later ones
    m_bClearFlow = c.bClearFlow;
    // Every session this login starts copies m_bClearFlow through LoginSetup before this guard
    // resets the flag on return.
    struct ClearFlowOnce {
        bool& b;
        ~ClearFlowOnce() { b = false; }
    } clearOnce{m_bClearFlow};
    const BYTE broker = m_login.m_nCurBroker;
    TRADEACCOUNT a = ZeroRecord<TRADEACCOUNT>();
    a.bBroker = broker;
    a.wId = c.wAccountNo;
    SetField(a.szInvestor, c.strAccount.c_str());
    SetField(a.szPassword, c.strPassword.c_str());
    a.bBrokerType = broker < m_login.m_arrBroker.size() ? m_login.m_arrBroker[broker].bType : 0;
    a.dwLastAlive = Now();
    a.nStation = static_cast<SHORT>(c.nStation);
    // The leader's record is added with its password, and this function's copy is cleared right
    // after.
    const std::size_t leader = m_core.AddAccount(a);
    std::memset(a.szPassword, 0, sizeof a.szPassword);
    // The first account added becomes the current one.
    if (AccountCount() == 1)
        m_wCurAccountKey = AccountAt(leader).wKey;

    if (c.nGroup == 0) {
        m_nLoginWaitGroup = 0;
        m_strLoginWaitInvestor = c.strAccount;
        m_nLoginWaitBroker = broker;
        m_rows.OpenLoginWait(broker, c.strAccount, 0);
        m_nLoginWaitTexts = 0;
        m_view.OpenLoginWait("正在登录, 请等待...", "正在连接...");
        m_desk.ConnectAccount(leader, LoginSetup());
        m_bLoginRunning = false;
        return {};
    }

    std::vector<GROUPLINE> lines;
    // The group file must decrypt with the file key, hold at least one line, and its first line
    // must carry exactly the leader's investor id and password.
    bool ok = ReadGroupFile(GroupFilePath(c.nGroup), m_abFileKey, lines) && !lines.empty() &&
              lines[0].strInvestor == c.strAccount && lines[0].strPassword == c.strPassword;
    int taken = 0;
    if (ok) {
        // marker starts at a station number that is treated as impossible. When the leader's file
        // line names a station other than the one chosen in the dialog, that file station becomes
        // the marker, and later lines on it are sent to the dialog's station. For example, file
        // station 3 with dialog station 5 moves lines on 3 to 5.
        int marker = 4095;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            GROUPLINE& l = lines[k];
            // a line on the leader's file station goes to the station chosen in the dialog, whose
            // broker must be the line's too
            const int checked = l.nStation == marker ? c.nStation : l.nStation;
            // The broker and station range checks use the line's own station, while the broker
            // match uses the station after marker replacement.
            if (l.nBroker < 0 || static_cast<std::size_t>(l.nBroker) >= m_login.m_arrBroker.size() || l.nStation < 0 ||
                static_cast<std::size_t>(l.nStation) >= m_login.m_arrStation.size() ||
                m_login.m_arrStation[static_cast<std::size_t>(checked)].bBroker != l.nBroker) {
                // the verified first line is the leader: when it cannot be used the group fails
                if (k == 0) {
                    ok = false;
                    break;
                }
                continue;
            }
            // Members with a malformed investor id are skipped without failing the group.
            if (!IsValidInvestorId(l.strInvestor))
                continue;
            int station = l.nStation == marker ? c.nStation : l.nStation;
            if (k == 0) {
                if (l.nStation != c.nStation)
                    marker = l.nStation;
                station = c.nStation;
                BYTE markets[8];
                std::memcpy(markets, &l.qwMarkets, 8);
                // The leader takes the group settings from its file line but always uses the
                // dialog's station.
                m_core.Book().SetGroupLeader(leader, l.strName, markets, static_cast<DWORD>(l.dwRatioBits),
                                             static_cast<SHORT>(c.nGroup), static_cast<SHORT>(station));
            } else {
                TRADEACCOUNT m = ZeroRecord<TRADEACCOUNT>();
                m.bBroker = static_cast<BYTE>(l.nBroker);
                m.wId = static_cast<WORD>(l.nAccountNo);
                SetField(m.szInvestor, l.strInvestor.c_str());
                SetField(m.szPassword, l.strPassword.c_str());
                m.bBrokerType = m_login.m_arrBroker[static_cast<std::size_t>(l.nBroker)].bType;
                Utf8ToField(l.strName, m.szName, sizeof m.szName);
                m.dwLastAlive = Now();
                std::memcpy(m.abExch, &l.qwMarkets, 8);
                m.nStation = static_cast<SHORT>(station);
                m.nGroup = static_cast<SHORT>(c.nGroup);
                // The weight's float is stored bit for bit from the file's 32-bit field.
                std::memcpy(&m.fWeight, &l.dwRatioBits, 4);
                const std::size_t mi = m_core.AddAccount(m);
                std::memset(m.szPassword, 0, sizeof m.szPassword);
                m_desk.ConnectAccount(mi, LoginSetup());
            }
            // The leader connects only after its group data is set, and after any members added
            // before it in this pass.
            if (k == 0)
                m_desk.ConnectAccount(leader, LoginSetup());
            ++taken;
        }
    }
    // The file's plain passwords are wiped as soon as the accounts hold them.
    for (auto& l : lines)
        WipeString(l.strPassword);
    if (!ok || taken == 0) {
        // the members were appended after the leader; none was taken when the leader failed
        m_core.RemoveAccount(leader);
        m_bLoginRunning = false;
        m_view.ShowSystemMessage("组登录失败!", "交易登录", 0);
        if (AccountCount() == 0)
            m_view.PostFrameStep(120, 0);
        return "组登录失败!";
    }
    // A group login opens a wait on the group number; the sessions' outcome later closes it in
    // OnAccountLoggedIn, OnAccountLoginFailed or OnNotifyLoginWaitEnded.
    m_nLoginWaitGroup = c.nGroup;
    m_rows.OpenLoginWait(0, std::string(), static_cast<WORD>(c.nGroup));
    m_nLoginWaitTexts = 0;
    m_view.OpenLoginWait("组登录", "正在登录, 请等待...");
    m_bLoginRunning = false;
    return {};
}

ACCOUNTLOGINSETUP CTradeBarModel::LoginSetup()
{
    ACCOUNTLOGINSETUP s;
    s.pTables = &m_login;
    s.strTradeIni = m_strTradeIni;
    s.strTradeDir2 = m_strTradeDir2;
    s.bClearFlow = m_bClearFlow;
    s.bGroupImported = m_bGroupImported;
    s.fnProxy = m_fnProxy;
    // Session messages reach the message line with kind 0 and no beep; the lambda holds this, so
    // the setup must not outlive the model.
    s.fnMessage = [this](const std::string& text) { AppendMessage(text, 0, 0); };
    s.pRows = &m_rows;
    s.pOwner = this;
    s.fnNow = m_fnNow;
    // Sessions get their own copy of the gateway envelope key, and their own copy of the timeouts.
    std::memcpy(s.abEnvelopeKey, m_abEnvelopeKey, sizeof s.abEnvelopeKey);
    s.timeouts = m_gwTimeouts;
    return s;
}

std::string CTradeBarModel::ImportGroupAccounts(const std::string& text)
{
    // Returns an empty string on success, otherwise this error text.
    static const char kFailed[] = "原始组帐户信息文件有误, 组帐户信息导入失败!";
    GROUPIMPORT imp = ParseGroupImport(text);
    std::vector<GROUPLINE> lines;
    for (auto& l : imp.lines) {
        // Lines with an unknown station, a malformed investor id or a password over 16 bytes are
        // dropped one by one.
        if (l.nStation < 0 || static_cast<std::size_t>(l.nStation) >= m_login.m_arrStation.size() ||
            !IsValidInvestorId(l.strInvestor) || l.strPassword.size() > 16)
            continue;
        GROUPLINE g;
        // The broker comes from the station's table entry, so every imported line matches its
        // station.
        g.nBroker = m_login.m_arrStation[static_cast<std::size_t>(l.nStation)].bBroker;
        g.strInvestor = l.strInvestor;
        g.strPassword = l.strPassword;
        g.strName = "_";
        g.qwMarkets = 0x30;
        g.nStation = l.nStation;
        // Gives each imported investor an account number, adding one to the ini when the broker
        // does not know it yet.
        g.nAccountNo = m_login.GetOrAddAccountNumber(static_cast<BYTE>(g.nBroker), l.strInvestor, m_strTradeIni);
        std::memcpy(&g.dwRatioBits, &l.fRatio, 4);
        lines.push_back(std::move(g));
    }
    const int group = imp.nGroup;
    // The parsed text's passwords are wiped once the kept lines hold their own copies.
    imp.Wipe();
    // Only group numbers 1 to 99 are written, matching the two-digit file name, and only with at
    // least one usable line.
    bool ok = group > 0 && group < 100 && !lines.empty();
    if (ok) {
        MakeOwnerOnlyDir(m_strTradeDir2);
        WriteGroupFile(GroupFilePath(group), lines, m_abFileKey);
        // Logins that start after this point pass the imported flag to their sessions through
        // LoginSetup.
        m_bGroupImported = true;
    }
    for (auto& l : lines)
        WipeString(l.strPassword);
    return ok ? std::string() : kFailed;
}

bool CTradeBarModel::SaveGroupFile(int group)
{
    std::vector<GROUPLINE> lines;
    // Writes the group's accounts in table order, so the first member in the table becomes the
    // file's first line, the one GroupLogin checks against the leader.
    for (std::size_t i = 0; i < AccountCount(); ++i) {
        TRADEACCOUNT a = AccountAt(i);
        if (a.nGroup != group)
            continue;
        GROUPLINE g;
        g.nBroker = a.bBroker;
        g.strInvestor = FieldText(a.szInvestor);
        g.strPassword = FieldText(a.szPassword);
        g.strName = FieldToUtf8(a.szName, sizeof a.szName);
        if (g.strName.empty())
            g.strName = "_";
        std::memcpy(&g.qwMarkets, a.abExch, 8);
        g.nStation = a.nStation;
        g.nAccountNo = a.wId;
        std::memcpy(&g.dwRatioBits, &a.fWeight, 4);
        // The record is a copy, so clearing it removes only this function's copy of the password.
        std::memset(a.szPassword, 0, sizeof a.szPassword);
        lines.push_back(std::move(g));
    }
    bool ok =
        !lines.empty() && MakeOwnerOnlyDir(m_strTradeDir2) && WriteGroupFile(GroupFilePath(group), lines, m_abFileKey);
    for (auto& l : lines)
        WipeString(l.strPassword);
    return ok;
}

// ---------------------------------------------------------------- gateway

void CTradeBarModel::GatewayWindowPacket(DWORD key, const std::vector<uint8_t>& packet)
{
    gw::GwReply r;
    // Packets under 18 bytes, or that fail to parse, are ignored; only notice and figures replies
    // are handled here.
    if (packet.size() < 18 || gw::ParseReply(packet.data(), packet.size(), r) != gw::ParseError::None)
        return;
    if (r.bFamily != gw::kFamNotice && r.bFamily != gw::kFamFigures)
        return;
    // The key holds two 16-bit halves; the high half is the account id the lookup uses.
    ACCOUNTREF ref{static_cast<WORD>(key & 0xFFFF), static_cast<WORD>(key >> 16)};
    WORD ai = m_core.FindAccountById(ref);
    // The reply's account field must equal the stored account's wId, so a reply meant for another
    // account is ignored.
    if (ai == kNoAccount || r.hdr.w16 != AccountAt(ai).wId)
        return;
    TRADEACCOUNT a = AccountAt(ai);
    if (r.bFamily == gw::kFamNotice) {
        // the gateway's settlement statement: shown, then confirmed with 0x1100
        if (!r.bOk || r.text.empty())
            return;
        // Builds the same 14-byte header as a CTP settlement, broker byte then investor id up to
        // 13 bytes, so the gateway statement goes through the same handler at once.
        std::string block(14, '\0');
        block[0] = static_cast<char>(a.bBroker);
        std::memcpy(&block[1], a.szInvestor, std::min<std::size_t>(13, strnlen(a.szInvestor, sizeof a.szInvestor)));
        block += r.text;
        OnTradeNotify(TN_GWSETTLEMENT, 0, block);
        return;
    }
    // per-contract figures for the order dialogs
    m_margins.OnGatewayFigures(ai, r);
}

bool CTradeBarModel::OnGatewayPacket(DWORD key, GWHOLDER& holder)
{
    // Both handlers see the same packet: first the window side for statements and figures, then
    // the gateway handler, which decides whether the packet is kept.
    GatewayWindowPacket(key, holder.packet);
    bool kept = m_gw.OnTradePacket(key, holder);
    // Logins the packet may have completed or failed are reported right after it is handled.
    CheckGatewayLogins();
    // a login again on a link that came back may have switched the day too
    ShowSetAsideNote();
    return kept;
}

void CTradeBarModel::ShowSetAsideNote()
{
    // The core gives the note only once, so a repeated call shows nothing new.
    const std::string note = m_core.TakeSetAsideNote();
    if (!note.empty())
        AppendMessage(note, 128, 1);
}

// Announces each gateway account's login once, through m_setAnnounced. A failure is reported once
// the account has failed, unless its link was dropped, which m_setDropped records until the next
// login.
void CTradeBarModel::CheckGatewayLogins()
{
    for (std::size_t i = 0; i < AccountCount(); ++i) {
        TRADEACCOUNT a = AccountAt(i);
        ITradeSession* s = SessionOf(i);
        if (!s || s->GetKind() != ITradeSession::Kind::Gateway || m_setAnnounced.count(WORD(a.wKey)))
            continue;
        if (a.bLogin & 1) {
            m_setDropped.erase(WORD(a.wKey));
            OnAccountLoggedIn(i);
            // A new gateway login queries all four kinds at once for that account, skipping the
            // throttle.
            for (int k = 0; k < 4; ++k)
                QueryAccounts(k, true, i);
            // orders the closed link left unconfirmed are settled by the order pages, asked or not
            if (m_set.bNoOrderQueries && m_gw.ReconcilePending(WORD(a.wKey)))
                SendGatewayQuery(i, 0x4200);
        } else if ((a.bLogin & 2) && a.bState != AS_FAILED && !m_setDropped.count(WORD(a.wKey))) {
            OnAccountLoginFailed(i, false);
        }
    }
}

// Carries a gateway link event to the notification target, where OnGatewayMessage handles it;
// nothing is posted while the model is not receiving.
void CTradeBarModel::PostGatewayMessage(UINT msg, DWORD key, CGatewayConn*)
{
    if (m_bReceiving)
        ::PostMessage(m_pNotify->Handle(), msg, key, 0);
}

void CTradeBarModel::OnGatewayProxyRefused(DWORD, const std::string& reason) { ShowTradeMessage(reason); }

void CTradeBarModel::OnGatewayPacketsLost(DWORD key, size_t count)
{
    // the link's own close or reconnect, on the window thread: the user learns nothing went out
    ACCOUNTREF ref{static_cast<WORD>(key & 0xFFFF), static_cast<WORD>(key >> 16)};
    WORD ai = m_core.FindAccountById(ref);
    // An unknown key leaves the message without an investor prefix.
    const std::string who = ai == kNoAccount ? std::string() : FieldText(AccountAt(ai).szInvestor) + " ";
    ShowTradeMessage(who + "交易网关断线, " + std::to_string(count) + "个请求未发出; 重新登录后核对委托");
}

void CTradeBarModel::OnGatewayHeldExpired(DWORD key, size_t count)
{
    ACCOUNTREF ref{static_cast<WORD>(key & 0xFFFF), static_cast<WORD>(key >> 16)};
    WORD ai = m_core.FindAccountById(ref);
    const std::string who = ai == kNoAccount ? std::string() : FieldText(AccountAt(ai).szInvestor) + " ";
    // the orders among them are settled by the order pages after the login, as after a lost link
    m_gw.OnLinkClosed(ref.wId);
    ShowTradeMessage(who + "交易网关登录超过" + std::to_string(m_gwTimeouts.dwLoginWait) + "秒未应答, " +
                     std::to_string(count) + "个请求未发出; 登录后核对委托");
}

void CTradeBarModel::OnGatewayMessage(UINT msg, DWORD key)
{
    ACCOUNTREF ref{static_cast<WORD>(key & 0xFFFF), static_cast<WORD>(key >> 16)};
    WORD ai = m_core.FindAccountById(ref);
    // Events for accounts that are already gone are dropped.
    if (ai == kNoAccount)
        return;
    // Only a closed link is handled; a connect event needs nothing here.
    if (msg == WM_GW_CLOSED) {
        m_gw.OnLinkClosed(ref.wId);
        // The message and the set updates happen only when marking the link closed changed the
        // account, so several close events give one message.
        if (m_core.Book().MarkAccount(CTradeBook::ACCOUNTAT::Row(ai), CTradeBook::AccountMark::LinkClosed).bChanged) {
            m_setAnnounced.erase(WORD(ref.wId));
            m_setDropped.insert(WORD(ref.wId));
            AppendMessage("交易断线, 正在重连.....", 128, 1);
        }
    }
}
