// News at full load: a title answer of 5,000 titles merged into a full store of 5,000 (half of them
// between the held ones, half above), with and without turning the wire records into stored ones
// (descrambling the titles); and a 20,000-byte text descrambled in its 200-byte pieces. Each as a
// ratio to memcpy of the same bytes, the two sides alternated in every iteration.
#include "comm/BvWire.h"
#include "comm/NewsScrambler.h"
#include "pages/core/NewsStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The fixture's own numbers (5,000; 10000; 14999) hold when this count is 5,000.
constexpr int N = NEWS_MAX_TITLES;

NEWSTITLE Make(DWORD id)
{
    NEWSTITLE t{};
    std::snprintf(t.szText, sizeof t.szText, "title %u of the news corpus, long enough to fill a line", id);
    t.dwId = id;
    // The type cycles through 0–6, and the time grows with the id.
    t.wType = static_cast<WORD>(id % 7);
    t.dwTime = 1765584000 + id;
    return t;
}

// Built once: the full store holds the even ids, and the incoming titles are the odd ids, kept
// both as records and as a wire answer.
struct Fixture {
    CNewsStore full;
    std::vector<NEWSTITLE> incoming;
    std::string answer; // the same titles as a 0x0A01 answer
    Fixture()
    {
        std::vector<NEWSTITLE> held;
        for (int i = 0; i < N; ++i)
            held.push_back(Make(2 + 2 * static_cast<DWORD>(i))); // 2, 4, ..., 10000
        full.Merge(held);
        // The 14-byte header holds the type in bytes 0–1 and the title count in bytes 10–13; then
        // each title's first NEWS_WIRE_SIZE bytes follow.
        answer.assign(14, '\0');
        bvwire::PutU16(&answer[0], NEWS_TITLES_PUSH);
        bvwire::PutU32(&answer[10], N);
        for (int i = 0; i < N; ++i) {
            // No incoming id equals a held one, since held ids are even. For example, i=2499 gives
            // 9999, just under the last held 10000, and i=2500 gives 10001, above it.
            NEWSTITLE t = Make(5001 + 2 * static_cast<DWORD>(i)); // 5001 .. 14999: half between, half above
            incoming.push_back(t);
            answer.append(reinterpret_cast<const char*>(&t), NEWS_WIRE_SIZE);
        }
    }
};

Fixture& F()
{
    // Constructed on the first call, outside any timed span, and shared by both merge benchmarks.
    static Fixture f;
    return f;
}

void BM_MergeFiveThousandIntoFullStore(benchmark::State& state)
{
    Fixture& f = F();
    const std::size_t bytes = static_cast<std::size_t>(N) * sizeof(NEWSTITLE);
    std::vector<char> src(bytes, 'x'), dst(bytes);
    double merge = 0, copy = 0;
    for (auto _ : state) {
        // A fresh copy each iteration, so every Merge starts from the same full store rather than
        // one already merged.
        CNewsStore s = f.full; // outside the timing: a full store every time
        const auto t0 = Clock::now();
        const CNewsStore::MergeResult r = s.Merge(f.incoming);
        const auto t1 = Clock::now();
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(r.nDropped);
        merge += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    // The ratio is reported as 0 when the copy side measured no time.
    state.counters["ratio"] = copy > 0 ? merge / copy : 0;
    state.counters["merge_us"] = 1e6 * merge / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MergeFiveThousandIntoFullStore)->Unit(benchmark::kMicrosecond);

void BM_TitleAnswerIntoFullStore(benchmark::State& state)
{
    Fixture& f = F();
    // The baseline copies the whole answer: 14 + N * NEWS_WIRE_SIZE bytes.
    const std::size_t bytes = f.answer.size();
    std::vector<char> dst(bytes);
    double ours = 0, copy = 0;
    for (auto _ : state) {
        CNewsStore s = f.full;
        std::vector<NEWSTITLE> recs;
        const auto t0 = Clock::now();
        // Parsing into records is timed together with the merge.
        ParseNewsTitles(reinterpret_cast<const BYTE*>(f.answer.data()), f.answer.size(), 415, recs, nullptr);
        const CNewsStore::MergeResult r = s.Merge(recs);
        const auto t1 = Clock::now();
        std::memcpy(dst.data(), f.answer.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(r.nTaken);
        ours += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = copy > 0 ? ours / copy : 0;
    state.counters["answer_us"] = 1e6 * ours / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TitleAnswerIntoFullStore)->Unit(benchmark::kMicrosecond);

void BM_DescrambleText(benchmark::State& state)
{
    const std::size_t bytes = 20000;
    std::string text(bytes, 'a'), work(bytes, '\0'), dst(bytes, '\0');
    // Byte i is 0x21 + i % 90; for example, byte 95 is 0x21 + 5.
    for (std::size_t i = 0; i < bytes; ++i)
        text[i] = static_cast<char>(0x21 + i % 90);
    double ours = 0, copy = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The refill is inside the timing, so the timed side includes a copy of the same 20,000
        // bytes the baseline copies, plus the descrambling.
        std::memcpy(work.data(), text.data(), bytes);
        DescrambleNewsPieces(work.data(), bytes, 123456, 3);
        const auto t1 = Clock::now();
        std::memcpy(dst.data(), text.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(work.data());
        ours += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = copy > 0 ? ours / copy : 0;
    state.counters["text_us"] = 1e6 * ours / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DescrambleText)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
