#include "market/MarketLink.h"
#include "platform/core/Clock.h"

#include "market/Log.h"
#include "market/MarketData.h"
#include "market/QuotePush.h"
#include "market/ServiceAnswers.h"
#include "comm/BvWire.h"
#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "platform/core/Resource.h"
#include "platform/core/Secret.h"
#include "platform/core/Tick.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <map>
#include <cstring>

namespace {
constexpr const char* kEnterFile = "Enter.dat";
constexpr const char* kEnterSecFile = "Enter.sec";
constexpr int kKeepAliveSec = 70;
constexpr int kInitTimeoutSec = 80;
// a station that takes the keep-alive but stays silent this long counts as gone
constexpr int kAliveAnswerSec = 30;
constexpr int kMaxReconnectPauseMs = 60000;
} // namespace

ProxySet ReadProxySet(const std::string& profile)
{
    ProxySet p;
    p.nUsed = static_cast<int>(GetPrivateProfileInt("ProxySet", "Used", 0, profile));
    p.strAddress = GetPrivateProfileString("ProxySet", "Address", "", profile);
    p.nPort = static_cast<int>(GetPrivateProfileInt("ProxySet", "port", 0, profile));
    p.strId = GetPrivateProfileString("ProxySet", "ID", "", profile);
    std::string stored = GetPrivateProfileString("ProxySet", "PWD", "", profile);
    if (IsProtectedSecret(stored) && !UnprotectSecret(stored, p.strPwd)) {
        p.strPwd.clear(); // made under another user's key: as good as none
    } else if (!stored.empty() && (!IsProtectedSecret(stored) || IsOutdatedSecret(stored))) {
        // a password left as typed, or protected the earlier way, by an older version: protected
        // the current way from now on
        if (!IsProtectedSecret(stored))
            p.strPwd = stored;
        std::string prot = ProtectSecret(p.strPwd);
        if (!prot.empty() && FileExists(profile)) {
            SetOwnerOnly(profile);
            WritePrivateProfileString("ProxySet", "PWD", prot, profile);
        }
    }
    return p;
}

bool SaveProxySet(const std::string& profile, const ProxySet& before, const ProxySet& after)
{
    const bool secret = !after.strPwd.empty();
    // closed before the password goes in, so that it is never readable by others, not even briefly
    if (secret && FileExists(profile))
        SetOwnerOnly(profile);
    bool ok = true;
    auto put = [&](const char* key, const std::string& v) {
        ok = WritePrivateProfileString("ProxySet", key, v, profile) && ok;
    };
    if (after.nUsed != before.nUsed)
        put("Used", std::to_string(after.nUsed));
    if (after.strAddress != before.strAddress)
        put("Address", after.strAddress);
    if (after.nPort != before.nPort)
        put("port", std::to_string(after.nPort));
    if (after.strId != before.strId)
        put("ID", after.strId);
    if (after.strPwd != before.strPwd)
        put("PWD", after.strPwd.empty() ? std::string() : ProtectSecret(after.strPwd));
    // a profile created by the writes above starts with the default mode
    if (secret && FileExists(profile))
        ok = SetOwnerOnly(profile) && ok;
    return ok;
}

void ILinkHost::RunLater(int ms, std::function<void()> fn) { QTimer::singleShot(ms, std::move(fn)); }

CMarketLink::CMarketLink(CMarketData& service, StatusQuoteSet& quotes, ILinkHost* host, std::string profile)
    : m_service(service), m_pHost(host), m_strProfile(std::move(profile)), m_init(service), m_care(service, quotes)
{
    // the clock runs from the start: the first connection may come before the first timer tick
    m_service.StartClock();
    m_service.AttachLink(this);
    m_init.postStep = [this](int step) { m_pHost->PostStep(step); };
}

CMarketLink::~CMarketLink() { m_service.DetachLink(this); }

int CMarketLink::OnLinkMessage(WPARAM wParam, const CBvEvent& ev)
{
    const int r = OnBvMessage(wParam, ev);
    m_pHost->OnLinkEvent();
    return r;
}

int CMarketLink::CurrentStation() const
{
    return static_cast<int>(static_cast<int32_t>(GetPrivateProfileInt(m_strSection, "当前站", -1, m_strProfile)));
}

std::vector<WORD> ReadStationRelations(const std::string& profile, const std::string& section)
{
    // the station count sizes the table: bounded before anything is allocated
    std::vector<WORD> partner(static_cast<std::size_t>(BVStationCount(profile, section)), 0xFFFF);
    // the numbered pairs are looked up in the section read once; a huge "RelateCnt" cannot make
    // more turns than the section has lines
    std::map<std::string, std::string> pairs;
    for (const std::string& line : GetPrivateProfileSection("SvrRelate", profile)) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            pairs.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    const long n = std::min<long>(static_cast<int>(GetPrivateProfileInt("SvrRelate", "RelateCnt", 0, profile)),
                                  static_cast<long>(pairs.size()) + 1);
    for (long i = 0; i < n; ++i) {
        auto it = pairs.find(std::to_string(i));
        unsigned a = 0, b = 0;
        if (it == pairs.end() || std::sscanf(it->second.c_str(), "%u%u", &a, &b) != 2)
            continue;
        if (a >= partner.size() || b >= partner.size())
            continue;
        partner[a] = static_cast<WORD>(b);
        partner[b] = static_cast<WORD>(a);
    }
    return partner;
}

void CMarketLink::LoadStationRelations() { m_aPartner = ReadStationRelations(m_strProfile, m_strSection); }

namespace {

// the legacy login password at offset 0 of "Enter.dat": complemented, NUL-ended, under 20 characters
std::string ReadLegacyEnterPassword()
{
    std::string bytes;
    if (!ReadFileBytes(kEnterFile, bytes))
        return {};
    std::string out;
    for (std::size_t i = 0; i < 19 && i < bytes.size(); ++i) {
        if (bytes[i] == 0)
            return out;
        out.push_back(static_cast<char>(~static_cast<unsigned char>(bytes[i])));
    }
    // no terminator within 19 bytes: the text would be 20 characters or longer
    return {};
}

// clears the legacy password's bytes 0..19; the rest of the file (offset 20 on) stays
bool WipeLegacyEnterPassword()
{
    std::string bytes;
    if (!ReadFileBytes(kEnterFile, bytes))
        return true;
    bool any = false;
    for (std::size_t i = 0; i < 20 && i < bytes.size(); ++i) {
        any = any || bytes[i] != 0;
        bytes[i] = 0;
    }
    return !any || WriteFileAtomic(kEnterFile, bytes, true);
}

} // namespace

std::string CMarketLink::ReadEnterPassword()
{
    std::string text, pwd;
    if (ReadFileBytes(kEnterSecFile, text)) {
        if (!UnprotectSecret(text, pwd) || pwd.size() > 19)
            return {}; // another user's key or a damaged file: nothing saved as far as we know
        // protected the earlier way: stored again the current way
        if (IsOutdatedSecret(text))
            SaveEnterPassword(pwd);
        return pwd;
    }
    // a password saved the old way: moved into the protected file once, then gone from there
    pwd = ReadLegacyEnterPassword();
    if (!pwd.empty() && SaveEnterPassword(pwd))
        WriteLog("Enter.dat: 旧格式密码已转存");
    return pwd;
}

bool CMarketLink::SaveEnterPassword(const std::string& pwd)
{
    if (pwd.size() > 19)
        return false;
    if (pwd.empty()) {
        std::error_code ec;
        std::filesystem::remove(MapPath(kEnterSecFile), ec);
        return WipeLegacyEnterPassword();
    }
    std::string text = ProtectSecret(pwd);
    if (text.empty() || !WriteFileAtomic(kEnterSecFile, text, true))
        return false;
    return WipeLegacyEnterPassword();
}

void CMarketLink::OnConnectServer()
{
    if (m_bConnected)
        return;
    std::string uid = GetPrivateProfileString(m_strSection, "UID", "", m_strProfile);
    std::string saved = ReadEnterPassword();
    int manual = static_cast<int>(GetPrivateProfileInt(m_strSection, "ManualPwd", 1, m_strProfile));
    if (manual == 0 && !saved.empty()) {
        m_strUserId = uid;
        m_strPassword = saved;
    } else {
        LoginData d{uid, saved, false, manual == 0};
        if (!m_pHost->RunLoginDialog(d))
            return;
        if (!uid.empty())
            m_init.m_bFullRequest = d.bOptionsChanged;
        m_strUserId = d.strUserId;
        m_strPassword = d.strPassword;
        WritePrivateProfileString(m_strSection, "UID", m_strUserId, m_strProfile);
        if ((manual == 0) != d.bAutoLogin)
            WritePrivateProfileString(m_strSection, "ManualPwd", d.bAutoLogin ? "0" : "1", m_strProfile);
        // the password is kept only for a user who wants to log in by itself next time
        if (!d.bAutoLogin) {
            if (!saved.empty() || FileExists(kEnterSecFile))
                SaveEnterPassword("");
        } else if (m_strPassword != saved) {
            SaveEnterPassword(m_strPassword);
        }
    }
    m_pHost->CloseConnectBox();
    if (m_bCachedTablesFirst && m_init.m_dwStockStamp == 0 && !m_init.m_bFuturesInitDone)
        TakeCachedTables();
    Connect();
}

void CMarketLink::TakeCachedTables()
{
    if (!FileExists(CInitData::kStockCache) || (m_init.m_bFuturesMode && !FileExists(CInitData::kFuturesCache)))
        return;
    // a refused stock cache leaves the start to the station's answer, as without a cache
    if (m_init.LoadInitDataFile(CInitData::kStockCache) != 0 || !m_init.m_bFuturesMode)
        return;
    m_init.LoadInitDataFile(CInitData::kFuturesCache);
}

void CMarketLink::StopReconnecting()
{
    m_nReconnect = 1;
    m_pAlive = std::make_shared<int>(0);
}

void CMarketLink::OnDisconnect()
{
    if (!m_bConnected && !m_dwHandle) {
        // a reconnection may be waiting for its turn: the user's disconnect ends it too
        if (m_nReconnect == 100)
            StopReconnecting();
        return;
    }
    StopReconnecting();
    if (m_dwHandle)
        BVDisconnect(m_dwHandle);
}

bool CMarketLink::Connect()
{
    if (m_bConnected)
        return true;
    BV_CONNECT_PARAM p{};
    p.tSection = BVMakeToken(&m_strSection);
    p.tProtocol = BVMakeToken(&m_strProtocol);
    p.tUserId = BVMakeToken(&m_strUserId);
    p.tPassword = BVMakeToken(&m_strPassword);
    p.wKind = 11;
    p.hWnd = m_pHost->WindowToken();
    p.tHandle = BVMakeToken(&m_dwHandle);
    p.dwVersion = BV_CLIENT_VERSION;
    m_tmLastSend = m_service.Now();
    int r = BVConnect(&p);
    for (TOKEN32 t : {p.tSection, p.tProtocol, p.tUserId, p.tPassword, p.tHandle})
        BVReleaseToken(t);
    if (r == 0) {
        if (m_pHost->HasConnectBox()) {
            m_pHost->CloseConnectBox();
        }
        OnConnectFailed();
        return false;
    }
    return true;
}

void CMarketLink::OnConnectFailed()
{
    if (m_nReconnect == 100) {
        OnReconnectFailed();
        return;
    }
    m_pHost->ShowMessage("连接主站失败!", "连接主站");
}

void CMarketLink::OnReconnectFailed()
{
    // an unattended terminal keeps trying; nobody is there to answer a question
    WriteLog("断线后自动重连失败, 稍后再试");
    ScheduleReconnect();
}

int CMarketLink::OnBvMessage(WPARAM wParam, const CBvEvent& ev)
{
    if (wParam == 0xa8) {
        m_tmLastSend = m_service.Now();
        if (ev.Handle() == m_dwHandle)
            m_tmLastReceive = m_service.Now();
        return 0;
    }
    DWORD code = ev.Code();
    if (ev.Handle() != m_dwHandle && !(code & 0x53))
        return 0;
    switch (code) {
    case BVE_FAILED:
        if (ev.Handle() != m_dwHandle)
            return 0; // an older attempt
        m_pHost->CloseConnectBox();
        m_dwHandle = 0;
        if (m_nReconnect == 100)
            OnReconnectFailed();
        else if (!ev.strText.empty())
            m_pHost->ShowMessage(ev.strText, "连接主站");
        else
            OnConnectFailed();
        return 0;
    case BVE_DROPPED:
        if (ev.Handle() != m_dwHandle)
            return 0;
        OnDropped();
        return 0;
    case BVE_CONNECTING:
        if (!m_pHost->HasConnectBox())
            m_pHost->ShowConnectBox("正在连接主站...", false);
        return 0;
    case BVE_CONNECTED:
        OnConnected(ev);
        return 0;
    case BVE_CLOSEALL:
        m_pHost->CloseFrame();
        return 0;
    case BVE_PROGRESS:
        if (m_pHost->HasConnectBox())
            m_pHost->SetConnectBoxText(ev.strText);
        return 0;
    case BVE_IDLE:
        return 0;
    case BVE_DATA:
        if (ev.Handle() == m_dwHandle)
            OnData(ev);
        return 0;
    default:
        return 0;
    }
}

void CMarketLink::OnDropped()
{
    m_bConnected = false;
    m_dwHandle = 0;
    m_bInitPending = false;
    m_tmAliveSent = 0;
    m_pHost->CloseConnectBox();
    if (m_nReconnect == 1)
        return;
    m_nReconnect = 100;
    m_nAttempt = 0;
    m_nHomeStation = CurrentStation();
    ScheduleReconnect();
}

void CMarketLink::ScheduleReconnect()
{
    const int n = m_nAttempt++;
    const int home = m_nHomeStation;
    const bool hasPartner =
        home >= 0 && home < static_cast<int>(m_aPartner.size()) && m_aPartner[home] < m_aPartner.size();
    // the partner first, then the station that dropped, and so on in turn
    int station = CurrentStation();
    if (hasPartner)
        station = (n % 2 == 0) ? m_aPartner[home] : home;
    if (station != CurrentStation() && station >= 0)
        WritePrivateProfileString(m_strSection, "当前站", std::to_string(station), m_strProfile);
    int wait = 0;
    if (n == 0)
        wait = hasPartner ? static_cast<int>(GetTickCount() % 1000) : 0;
    else
        wait = std::min(kMaxReconnectPauseMs, 1000 << std::min(n - 1, 6));
    std::weak_ptr<int> alive = m_pAlive;
    m_pHost->RunLater(wait, [this, alive] {
        // the frame closed, the user disconnected, or an earlier attempt got through meanwhile
        if (alive.expired() || m_nReconnect != 100 || m_bConnected || m_dwHandle)
            return;
        Connect();
    });
}

void CMarketLink::OnConnected(const CBvEvent& ev)
{
    m_bConnected = true;
    m_care.Reset(); // a new session has no subscription yet
    m_wServerWord = ev.ConnWord();
    m_dwServerVersion = ev.ServerVersion();
    m_dwMinVersion = ev.MinVersion();
    m_strUpgradeDigest = ev.strPacket.size() >= 32 ? ev.strPacket.substr(0, 32) : std::string();
    m_dwUpgradeSize = ev.strPacket.size() >= 36 ? bvwire::GetU32(ev.strPacket.data() + 32) : 0;
    if (m_dwServerVersion > BV_CLIENT_VERSION) {
        m_pHost->StartUpgrade(m_dwServerVersion);
        if (m_dwMinVersion > BV_CLIENT_VERSION) {
            m_pHost->SetConnectBoxText("版本太旧, 升级完成后您才能使用...");
            return;
        }
    }
    if (m_nReconnect > 0)
        m_pHost->PostStep(STEP_TABLES_RENEWED);
    m_nReconnect = 0;
    m_nAttempt = 0;
    m_tmLastReceive = m_service.Now();
    m_tmAliveSent = 0;
    m_pHost->PostStep(STEP_NEWS_COUNTER);
    if (!m_strPending.empty()) {
        std::string p = std::move(m_strPending);
        m_strPending.clear();
        SendRaw(reinterpret_cast<const BYTE*>(p.data()), static_cast<int>(p.size()));
        m_pHost->CloseConnectBox();
        return;
    }
    SendInitRequests();
}

void CMarketLink::SendInitRequests()
{
    bool full = false;
    std::string r = m_init.BuildStockRequest(full);
    // every init request is timed: a station that never answers ends in the cache or a reconnection
    m_tmInitRequest = m_service.Now();
    m_bInitPending = true;
    if (full)
        m_pHost->ShowConnectBox("正在传输初始化数据...", true);
    else
        m_pHost->CloseConnectBox();
    m_init.m_bCacheFlag = false;
    SendRaw(reinterpret_cast<const BYTE*>(r.data()), static_cast<int>(r.size()));
    if (m_init.m_bFuturesMode) {
        std::string f = m_init.BuildFuturesRequest();
        SendRaw(reinterpret_cast<const BYTE*>(f.data()), static_cast<int>(f.size()));
    }
}

void CMarketLink::OnData(const CBvEvent& ev)
{
    m_tmLastSend = m_service.Now();
    // whole packets (and the keep-alive's answer) show that the station's stream lives; the progress of
    // a frame still arriving does not: a stream out of step reads on into a length that never completes,
    // and only the silent-station check below ends that
    if (ev.State() != BV_PACKET_PARTIAL)
        m_tmLastReceive = m_service.Now();
    if (m_pHost->HasConnectBox() && ev.Total() > 0) {
        double f = static_cast<double>(ev.Received()) / ev.Total();
        if (f - m_dProgress >= 0.1 || f < m_dProgress) {
            m_dProgress = f;
            m_pHost->SetConnectProgress(f);
        }
    }
    const std::string& pk = ev.strPacket;
    if (pk.size() < 2)
        return;
    WORD t = bvwire::GetU16(pk.data());
    const BYTE* p = reinterpret_cast<const BYTE*>(pk.data());
    if (ev.State() != BV_PACKET_COMPLETE) {
        if (ev.Received() > 1) {
            if (t == TRANSFER_ASK) // the transfer's window shows a piece's progress while it arrives
                m_service.DeliverAnswer(m_service.AnswerClaim(t), ev);
            else if (t == INIT_FUTURES_TABLES && !m_pHost->HasConnectBox())
                m_pHost->ShowConnectBox("正在传输财经初始化数据...", true);
        }
        return;
    }
    // what belongs to no page goes down to the token its request carried or that claimed its type
    if (IsStockInfoAnswer(t) || IsItemTextAnswer(t) || IsNewsTextAnswer(t)) {
        if (pk.size() >= 8)
            m_service.DeliverAnswer(bvwire::GetU32(p + 4), ev);
    } else if (t == STATION_NOTICE) {
        ShowServerText(p, pk.size());
    } else if (t == QUOTE_PUSH) {
        m_service.ApplyPush(p, pk.size());
    } else if (t == NEWS_TITLES_PUSH || t == NEWS_TITLES_FILL || t == TRANSFER_ASK) {
        m_service.DeliverAnswer(m_service.AnswerClaim(t), ev);
    } else if (t == STATION_ALIVE) {
        // heartbeat of the station
    } else if (t <= PAGE_ANSWER_LAST) {
        m_pHost->CloseConnectBox();
        m_dProgress = 0;
        const bool wanted = m_init.m_bWantStock || m_init.m_bWantFutures;
        m_init.ProcInitData(p, pk.size());
        // the tables may have taken new values in place: the next push repaints every row
        m_service.MarkAllChanged();
        if (!m_init.m_bWantStock && !m_init.m_bWantFutures) {
            m_tmInitRequest = 0;
            m_bInitPending = false;
            // the tables are whole: bind the watched securities and subscribe to them
            if (wanted && IsInitAnswer(t)) {
                SendCareList(1);
                m_pHost->OnTablesReady();
            }
        }
        DWORD view = pk.size() >= 8 ? bvwire::GetU32(p + 4) : 0;
        if (view != 0 && !IsInitAnswer(t))
            m_service.DeliverAnswer(view, ev); // a view closed meanwhile finds nothing
    } else if (t < LIBRARY_TYPES && TakeLegAnswer(p, pk.size())) {
        m_service.DeliverAnswer(bvwire::GetU32(p + 4), ev);
    }
}

namespace {
// an arbitrage leg's K-line: 0x49x8 (stock leg) or 0xC9x8 (futures leg) with the period code and flags
bool IsLegKLineType(WORD t) { return (t & 0x7F08) == 0x4908 && (t & 0xF0) != 0xD0; }
} // namespace

bool CMarketLink::TakeLegAnswer(const BYTE* p, std::size_t len)
{
    // bit 15 cleared, a K-line answer of a leg, and the serial and view of a leg request still pending
    const WORD t = bvwire::GetU16(p);
    if (len < 10 || !IsLegKLineType(t))
        return false;
    const WORD serial = bvwire::GetU16(p + 8);
    const DWORD view = bvwire::GetU32(p + 4);
    auto it = std::find(m_aLegRequests.begin(), m_aLegRequests.end(), std::make_pair(serial, view));
    if (it == m_aLegRequests.end() || view == 0)
        return false;
    m_aLegRequests.erase(it);
    return true;
}

void CMarketLink::ShowServerText(const BYTE* p, std::size_t len)
{
    if (len < 14)
        return;
    DWORD n = bvwire::GetU32(p + 10);
    // only a text of 1..4999 bytes that lies inside the packet is shown
    if (n < 1 || n > 4999 || 14 + static_cast<std::size_t>(n) > len) {
        if (n >= 1 && n <= 4999)
            WriteLog("主站消息长度错误");
        return;
    }
    std::string text = GbkToUtf8(std::string_view(reinterpret_cast<const char*>(p + 14), n));
    m_pHost->ShowServerMessage("主站消息", text, 2);
}

void CMarketLink::OnTimer(std::time_t now)
{
    m_service.SetNow(now);
    if (m_tmExit && now >= m_tmExit) {
        m_tmExit = 0;
        m_pHost->CloseFrame();
    }
    if (m_bConnected) {
        // a link that only sends (pages asking every few seconds) must hear from the station as well
        const bool quiet = m_tmLastReceive && now - m_tmLastReceive > kKeepAliveSec && !m_tmAliveSent;
        if (now - m_tmLastSend > kKeepAliveSec || quiet) {
            BVSendAliveSign();
            m_tmLastSend = now;
            if (!m_tmAliveSent)
                m_tmAliveSent = now;
        }
        if (m_tmAliveSent && m_tmLastReceive >= m_tmAliveSent) {
            m_tmAliveSent = 0;
        } else if (m_tmAliveSent && now - m_tmAliveSent > kAliveAnswerSec) {
            // the station took the keep-alive but says nothing: its quotes are frozen, not live
            m_tmAliveSent = 0;
            WriteLog("主站无应答, 断开重连");
            if (m_dwHandle)
                BVDisconnect(m_dwHandle);
            m_pHost->TickViews(now);
            return;
        }
        if (m_bInitPending) {
            if (!m_init.m_bWantStock && !m_init.m_bWantFutures) {
                m_tmInitRequest = 0;
                m_bInitPending = false;
            } else if (now - m_tmInitRequest > kInitTimeoutSec) {
                m_tmInitRequest = 0;
                m_bInitPending = false;
                m_init.FlushCacheWrites();
                bool missing = (m_init.m_bWantStock && !FileExists(CInitData::kStockCache)) ||
                               (m_init.m_bWantFutures && !FileExists(CInitData::kFuturesCache));
                if (!missing) {
                    bool wantFutures = m_init.m_bWantFutures;
                    if (m_init.m_bWantStock)
                        m_init.LoadInitDataFile(CInitData::kStockCache);
                    if (wantFutures)
                        m_init.LoadInitDataFile(CInitData::kFuturesCache);
                    m_init.m_bWantStock = m_init.m_bWantFutures = false;
                    m_init.m_bCacheFlag = true;
                }
                if (m_dwHandle)
                    BVDisconnect(m_dwHandle);
            }
        }
    }
    m_pHost->TickViews(now);
}

void CMarketLink::SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId)
{
    if (m_pHost->IsDownloadWindowOpen() || !packet || len < 8)
        return;
    m_tmLastSend = m_service.Now();
    if (const WORD code = m_pHost->PaneCodeOf(view))
        pageId = code;
    bvwire::PutU16(packet + 2, pageId);
    bvwire::PutU32(packet + 4, view);
    if (len >= 10 && IsLegKLineType(bvwire::GetU16(packet)) && (packet[1] & 0x80) && view) {
        // a futures leg's answer comes above 0x9000: the link lets it through for this request only
        if (m_aLegRequests.size() >= 64)
            m_aLegRequests.erase(m_aLegRequests.begin());
        m_aLegRequests.emplace_back(bvwire::GetU16(packet + 8), view);
    }
    if (m_bConnected && m_dwHandle)
        BVSendData(m_dwHandle, packet, len);
}

void CMarketLink::SendTaggedRequest(BYTE* packet, int len, DWORD tag) { SendRequest(packet, len, tag, 0); }

void CMarketLink::SendRaw(const BYTE* packet, int len)
{
    if (m_pHost->IsDownloadWindowOpen() || !packet || len < 2)
        return;
    if (m_dwHandle)
        BVSendData(m_dwHandle, packet, len);
}

void CMarketLink::SendCareList(int mode)
{
    if (!m_bConnected || !m_dwHandle)
        return;
    std::string req = m_care.Build(mode);
    if (!req.empty())
        SendRequest(reinterpret_cast<BYTE*>(req.data()), static_cast<int>(req.size()), 0, 0);
}

bool CMarketLink::SendUserNotice(const std::string& text1, const std::string& text2, TOKEN32 view)
{
    if (text1.empty())
        return false;
    std::string g1 = Utf8ToGbk(text1), g2 = Utf8ToGbk(text2);
    if (g1.size() > 0xFFFF || g2.size() > 0xFFFF)
        return false;
    std::string p(12, '\0');
    bvwire::PutU16(&p[0], STATION_NOTICE);
    bvwire::PutU16(&p[8], static_cast<WORD>(g2.size()));
    bvwire::PutU16(&p[10], static_cast<WORD>(g1.size()));
    p += g1;
    p.push_back('\0');
    p += g2;
    SendRequest(reinterpret_cast<BYTE*>(p.data()), static_cast<int>(p.size()), view, 0);
    return true;
}
