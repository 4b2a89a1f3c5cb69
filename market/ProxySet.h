// The application's proxy as the profile keeps it, for the market link and the trade sessions.
#pragma once
#include <string>

// [ProxySet] of the application profile: kind 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP/1.0, 4 HTTP/1.1.
struct ProxySet {
    int nUsed = 0;
    std::string strAddress;
    int nPort = 0;
    std::string strId;
    std::string strPwd;
};
ProxySet ReadProxySet(const std::string& profile);
// The proxy dialog's OK: writes each key whose value differs from what the dialog started with.
// A profile that holds a proxy password is made readable by its owner alone.
bool SaveProxySet(const std::string& profile, const ProxySet& before, const ProxySet& after);
