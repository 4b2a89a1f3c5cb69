// Incoming gateway traffic: frames reassembled, envelopes checked and deciphered, against DES
// deciphering the same enciphered bytes alone (the floor the link cannot beat).
// Counters: "frames_per_s" of the link, and "ratio" = link time / DES-alone time (1.0 = no overhead).
#include "trading/Des.h"
#include "trading/GatewayFrame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

const uint8_t kKek[8] = {'W', 'd', '4', '%', 'H', 's', '7', 'm'};
const char kConnKey[8] = {'4', '8', '1', '5', '1', '6', '2', '3'};

struct Stream {
    std::vector<uint8_t> bytes;                // the framed envelopes as they arrive
    std::vector<std::vector<uint8_t>> ciphers; // the enciphered packet bodies alone
    int frames = 0;
};

Stream MakeStream(size_t packetSize, int frames)
{
    Stream s;
    std::vector<uint8_t> pkt(packetSize);
    for (int i = 0; i < frames; i++) {
        for (size_t j = 0; j < packetSize; j++)
            pkt[j] = uint8_t(i * 31 + j);
        auto env = gw::SealEnvelope(pkt.data(), pkt.size(), kConnKey, kKek);
        auto f = gw::BuildFrame(env.data(), env.size());
        s.bytes.insert(s.bytes.end(), f.begin(), f.end());
        s.ciphers.emplace_back(env.begin() + gw::kEnvelopeHeader, env.end());
    }
    s.frames = frames;
    return s;
}

void BM_GatewayDecodeDecipher(benchmark::State& state)
{
    const Stream s = MakeStream(size_t(state.range(0)), 256);
    using Clock = std::chrono::steady_clock;
    double linkSec = 0, desSec = 0;
    std::vector<uint8_t> out(size_t(state.range(0)) + 8);
    uint8_t key[8];
    std::memcpy(key, kConnKey, 8);
    for (auto _ : state) {
        size_t delivered = 0;
        auto t0 = Clock::now();
        gw::CFrameDecoder dec;
        dec.onPacket = [&](std::vector<uint8_t>&& p) {
            if (gw::OpenEnvelope(p, kKek) == gw::EnvelopeResult::Opened)
                delivered += p.size();
        };
        // 1024-byte reads, as the link reads the socket
        for (size_t i = 0; i < s.bytes.size(); i += 1024)
            dec.Feed(s.bytes.data() + i, std::min<size_t>(1024, s.bytes.size() - i));
        auto t1 = Clock::now();
        for (const auto& c : s.ciphers)
            DesDecryptEcb(c.data(), int(c.size()), key, out.data());
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(delivered);
        benchmark::DoNotOptimize(out.data());
        linkSec += std::chrono::duration<double>(t1 - t0).count();
        desSec += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["frames_per_s"] = double(s.frames) * double(state.iterations()) / linkSec;
    state.counters["ratio"] = linkSec / desSec;
}
BENCHMARK(BM_GatewayDecodeDecipher)->Arg(64)->Arg(200)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
