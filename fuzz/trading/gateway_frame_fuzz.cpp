// Fuzzes what the gateway link takes from the wire: frame reassembly (the input split at a point the
// input itself chooses), the envelope check and decipher, the reply parser, and the proxy replies.
#include "trading/GatewayFrame.h"
#include "trading/GatewayPackets.h"
#include "platform/core/ProxyHandshake.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t kek[8] = {'W', 'd', '4', '%', 'H', 's', '7', 'm'};
    if (size == 0)
        return 0;

    // the stream, fed in two reads
    gw::CFrameDecoder dec;
    dec.onPacket = [](std::vector<uint8_t>&& p) {
        if (gw::OpenEnvelope(p, kek) == gw::EnvelopeResult::Dropped)
            return;
        gw::GwReply r;
        gw::ParseReply(p.data(), p.size(), r);
    };
    size_t cut = data[0] % (size + 1);
    dec.Feed(data, cut);
    dec.Feed(data + cut, size - cut);

    // the bytes as one payload, plain and as an envelope
    std::vector<uint8_t> payload(data, data + size);
    gw::GwReply r;
    gw::ParseReply(payload.data(), payload.size(), r);
    if (gw::OpenEnvelope(payload, kek) == gw::EnvelopeResult::Opened)
        gw::ParseReply(payload.data(), payload.size(), r);
    gw::DumpForLog(data, size);

    // a proxy that answers these bytes, for every kind of proxy and every step
    for (int type : {gw::kProxySocks4, gw::kProxySocks5, gw::kProxyHttp}) {
        gw::ProxySettings ps;
        ps.nType = type;
        ps.strUser = (data[0] & 1) ? "user" : "";
        ps.strPassword = "pw";
        gw::CProxyHandshake h(ps, "gw.local", 9000);
        h.Start();
        std::vector<uint8_t> send;
        size_t half = size / 2;
        if (h.OnReply(data, half, send) == gw::CProxyHandshake::Result::Continue)
            h.OnReply(data + half, size - half, send);
    }
    return 0;
}
