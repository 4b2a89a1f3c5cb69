// The client end of the market-data link, without windows (the frame owns one): login and the stored
// password, connect, the link's events as the market-data service hands them over (OnLinkMessage),
// keep-alive and the init-data time-out of the one-second timer, reconnection to the partner station
// and the three senders. Dialogs and messages go to the host through ILinkHost; time comes in through
// OnTimer.
#pragma once
#include "market/CareList.h"
#include "market/InitData.h"
#include "market/ProxySet.h"
#include "comm/BvComm.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct LoginData {
    std::string strUserId;
    std::string strPassword;
    bool bOptionsChanged = false;
    bool bAutoLogin = false; // "ManualPwd" 0: the password is kept for the next start
};

// [SvrRelate] of the profile: the partner of each station (0xFFFF none), pairs set both ways, pairs
// naming a station beyond the count ignored.
std::vector<WORD> ReadStationRelations(const std::string& profile, const std::string& section = "行情主站");

// What the link asks of the main frame. Defaults do nothing.
class ILinkHost {
public:
    virtual ~ILinkHost() = default;
    virtual DWORD WindowToken() { return 0; }
    virtual bool RunLoginDialog(LoginData&) { return false; } // false: cancelled
    virtual bool AskYesNo(const std::string&, const std::string&) { return false; }
    virtual void ShowMessage(const std::string& /*text*/, const std::string& /*caption*/) {}
    virtual void PostStep(int /*step*/) {}
    virtual void PostCommand(UINT /*id*/) {}
    virtual void ShowConnectBox(const std::string& /*text*/, bool /*progress*/) {}
    virtual void SetConnectBoxText(const std::string&) {}
    virtual void SetConnectProgress(double /*fraction*/) {}
    virtual void CloseConnectBox() {}
    virtual bool HasConnectBox() { return false; }
    virtual bool IsDownloadWindowOpen() { return false; }
    // the pane code of the view's pane, which its requests carry as their page id (0: none)
    virtual WORD PaneCodeOf(TOKEN32 /*view*/) { return 0; }
    virtual void ShowServerMessage(const std::string& /*title*/, const std::string& /*text*/, int /*style*/) {}
    // after each event of the link has been handled (the link pane, a transfer ended by a drop)
    virtual void OnLinkEvent() {}
    virtual void StartUpgrade(DWORD /*serverVersion*/) {}
    virtual void CloseFrame() {}
    virtual void TickViews(std::time_t) {}
    // the security tables are whole again (init data done) and the status-bar entries bound to them
    virtual void OnTablesReady() {}
    // runs fn after ms milliseconds on the GUI thread (the pause before a reconnection)
    virtual void RunLater(int ms, std::function<void()> fn);
};

class CMarketData;
struct StatusQuoteSet;

// The link of one market-data service: it is made with the service, whose handle receives its events,
// whose clock its timer sets, into which its init data installs the tables and to which it hands pushes
// and answers, and with the status-bar quotes its subscription carries.
class CMarketLink {
public:
    CMarketLink(CMarketData& service, StatusQuoteSet& quotes, ILinkHost* host, std::string profile);
    ~CMarketLink();

    CInitData& InitData() { return m_init; }

    // login (ID_CONNECT_SERVER and start-up step 0)
    void OnConnectServer();
    // The first login of the program takes the tables of the last session from the init caches
    // before it connects, so the pages show them at once; the station's answer, asked for as the
    // changes since the cached stamp, is applied when it comes. The frame turns this on.
    void SetCachedTablesFirst(bool on) { m_bCachedTablesFirst = on; }
    void OnDisconnect(); // ID_DISCONNECT_SERVER
    // the frame closes: a drop is no longer answered and a reconnection already queued is dropped
    void StopReconnecting();
    bool Connect();
    void OnConnectFailed();

    int OnBvMessage(WPARAM wParam, const CBvEvent& ev);
    // an event as the market-data service hands it over: handled, then the host told
    int OnLinkMessage(WPARAM wParam, const CBvEvent& ev);
    void OnTimer(std::time_t now);

    void SendRequest(BYTE* packet, int len, TOKEN32 view, WORD pageId);
    void SendTaggedRequest(BYTE* packet, int len, DWORD tag);
    void SendRaw(const BYTE* packet, int len);
    void SetPendingRequest(std::string packet) { m_strPending = std::move(packet); }
    // The push subscription 0x0340 (care list): mode 1 rebinds the status-bar entries first, mode 2
    // sends the extra keys only; nothing goes out while disconnected.
    void SendCareList(int mode);
    // 0x0C00 user notice; false when the first text is empty
    bool SendUserNotice(const std::string& text1, const std::string& text2, TOKEN32 view);

    // [SvrRelate] pairs: partner of each station, both ways; invalid pairs ignored
    void LoadStationRelations();

    // The saved login password (at most 19 characters), protected at rest in the owner-only
    // "Enter.sec"; a legacy complemented password at offset 0 of "Enter.dat" is read once, moved
    // there and wiped. An empty password forgets the saved one.
    static std::string ReadEnterPassword();
    static bool SaveEnterPassword(const std::string& pwd);

    bool IsConnected() const { return m_bConnected; }
    DWORD Handle() const { return m_dwHandle; }
    int ReconnectState() const { return m_nReconnect; }
    std::time_t InitRequestTime() const { return m_bInitPending ? m_tmInitRequest : 0; }
    // the automatic reconnection attempts scheduled since the last drop: the first waits at most a second,
    // the n-th 1 s << (n - 2), at most a minute
    int ReconnectAttempts() const { return m_nAttempt; }
    DWORD ServerVersion() const { return m_dwServerVersion; }
    DWORD MinVersion() const { return m_dwMinVersion; }
    // the SHA-256 of the upgrade file the station named with its version (32 bytes, or empty)
    const std::string& UpgradeDigest() const { return m_strUpgradeDigest; }
    // the installer's length the station announced (0: none)
    DWORD UpgradeSize() const { return m_dwUpgradeSize; }
    const std::string& UserId() const { return m_strUserId; }
    int CurrentStation() const;
    void SetScheduledExit(std::time_t t) { m_tmExit = t; }

private:
    void OnConnected(const CBvEvent& ev);
    void OnDropped();
    // the next attempt of the automatic reconnection: the partner station and the one that dropped
    // in turn, each pause longer than the last up to a minute
    void ScheduleReconnect();
    void OnReconnectFailed();
    void OnData(const CBvEvent& ev);
    void SendInitRequests();
    // both caches taken (futures mode) or the stock cache alone; nothing when one is missing
    void TakeCachedTables();
    void ShowServerText(const BYTE* p, std::size_t len);
    // an arbitrage leg's answer above 0x9000 (a futures leg): passed on only for a leg request still
    // pending, which it answers
    bool TakeLegAnswer(const BYTE* p, std::size_t len);

    CMarketData& m_service;
    ILinkHost* m_pHost;
    std::string m_strProfile;
    std::string m_strSection = "行情主站";
    std::string m_strProtocol = "TCP/IP";
    std::string m_strUserId, m_strPassword;
    DWORD m_dwHandle = 0;
    bool m_bConnected = false;
    bool m_bCachedTablesFirst = false;
    int m_nReconnect = -1;
    std::time_t m_tmInitRequest = 0;
    bool m_bInitPending = false;
    std::time_t m_tmLastSend = 0;    // the last send or receive
    std::time_t m_tmLastReceive = 0; // anything from the station, the keep-alive's answer included
    std::time_t m_tmAliveSent = 0;   // the keep-alive still waiting for its answer, 0 none
    int m_nAttempt = 0;              // automatic reconnection attempts since the drop
    int m_nHomeStation = -1;         // the station that dropped
    std::shared_ptr<int> m_pAlive = std::make_shared<int>(0); // queued work finds the link gone
    std::time_t m_tmExit = 0;
    std::string m_strPending;
    // the serials and views of the arbitrage leg requests sent and not yet answered (oldest first)
    std::vector<std::pair<WORD, DWORD>> m_aLegRequests;
    WORD m_wServerWord = 0;
    DWORD m_dwServerVersion = 0, m_dwMinVersion = 0;
    std::string m_strUpgradeDigest;
    DWORD m_dwUpgradeSize = 0;
    double m_dProgress = 0;
    std::vector<WORD> m_aPartner;
    CInitData m_init;
    CCareList m_care;
};
