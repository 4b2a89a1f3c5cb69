// Feeds arbitrary proxy replies to the handshake as the market-data link reads them: the stream is
// cut where ReplySize says a reply ends, each reply goes to OnReply, until the tunnel stands or fails.
#include "platform/core/ProxyHandshake.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    gw::ProxySettings s;
    s.nType = 1 + data[0] % 3;
    s.strUser = (data[0] & 0x10) ? "user" : "";
    s.strPassword = "pw";
    gw::CProxyHandshake h(s, (data[0] & 0x20) ? "station.local" : "127.0.0.1", 7709);
    if (h.Start().empty())
        return 0;
    std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!in.empty()) {
        auto* p = reinterpret_cast<const uint8_t*>(in.data());
        size_t n = h.ReplySize(p, in.size());
        if (n > in.size())
            __builtin_trap();
        if (n == 0)
            break;
        std::vector<uint8_t> send;
        auto r = h.OnReply(p, n, send);
        in.erase(0, n);
        if (r != gw::CProxyHandshake::Result::Continue)
            break;
    }
    return 0;
}
