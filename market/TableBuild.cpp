// Building the table sets from the station's init answers. Every count read from a packet is checked
// against the packet's length before anything is copied: a short or inconsistent answer (or a truncated
// cache file replayed as one) is refused and the tables in use stay as they are.
#include "market/StockTables.h"

#include "platform/core/FileIO.h"

#include <algorithm>
#include <cstring>

namespace {

// Stores the reason only when the caller gave a place for it, and returns false, so every check
// can end in a single return statement.
bool Fail(std::string* err, const char* why)
{
    if (err)
        *err = why;
    return false;
}

// Length of the stock answer's fixed head. The code records begin right after it, and the
// in-memory reader starts there.
constexpr std::size_t kStockHead = kStockTablesHead;
// Length of the futures answer's fixed head. The stamp and the three counts read at offsets 10 to
// 19 lie inside it, and the contract records start right after it.
constexpr std::size_t kQhHead = 22;

} // namespace

namespace {

// The 0x0102 answer after its head: the code records, then per number of both exchanges a MACD record,
// then the capital records of the first exchange and of the second. read(dst, n) hands over the next n
// bytes of the answer, wherever it lies (a packet in memory, or the cache file read straight into the
// tables' storage); false when they are not there.
template <class Read>
bool BuildStockSet(const BYTE* p, std::size_t len, Read&& read, StockTableSet& out, std::string* err)
{
    // Checked before anything is read at a fixed offset; a null packet fails the same way.
    if (!p || len < kStockHead)
        return Fail(err, "stock tables: packet shorter than its head");
    // The set is emptied first, so nothing of an earlier build survives. A failure further down
    // leaves it partly filled, not as it was.
    out = StockTableSet{};
    out.dwStamp = ReadLe<DWORD>(p + 10);
    std::memcpy(&out.sessionSz, p + 14, sizeof(SESSIONTABLE));
    std::memcpy(&out.sessionSh, p + 138, sizeof(SESSIONTABLE));
    // Sizes of the two number maps. Each also counts that exchange's capital records, and their
    // sum counts the MACD records.
    int map1 = ReadLe<int16_t>(p + 262);
    int map2 = ReadLe<int16_t>(p + 264);
    out.dwVersionA = ReadLe<DWORD>(p + 266);
    out.dwVersionB = ReadLe<DWORD>(p + 270);
    if (map1 < 0 || map2 < 0)
        return Fail(err, "stock tables: negative number-map size");

    // The entry at index 5 ends the exchange's blocks, so its first plus its count gives the
    // record count, and each entry must end within it. Example: a last entry with first 900 and
    // count 100 gives 1000; an entry with first 950 and count 80 ends at 1030, and the answer is
    // refused.
    const SESSIONENTRY& lastSh = out.sessionSh.aEntry[5];
    int shCount = lastSh.wFirst + lastSh.wCount;
    for (const SESSIONENTRY& e : out.sessionSh.aEntry) {
        if (e.wFirst + e.wCount > shCount)
            return Fail(err, "stock tables: first exchange's blocks exceed its count");
    }
    int szLocal = out.sessionSz.aEntry[5].wFirst + out.sessionSz.aEntry[5].wCount;
    for (SESSIONENTRY& e : out.sessionSz.aEntry) {
        if (e.wFirst + e.wCount > szLocal)
            return Fail(err, "stock tables: second exchange's blocks exceed its count");
    }
    // Capping each count at 0x7FFF keeps it within the int16_t counts and keeps the rebased
    // second-exchange starts within WORD. It also keeps every record index below 0xFFFF, the maps'
    // empty mark.
    if (shCount > 0x7FFF || szLocal > 0x7FFF)
        return Fail(err, "stock tables: too many records");
    // The code records hold the first exchange's records and then the second's, so the second
    // exchange's block starts move past the first's count. Example: with a first count of 1000, a
    // block starting at 0 now starts at 1000.
    for (SESSIONENTRY& e : out.sessionSz.aEntry)
        e.wFirst = static_cast<WORD>(e.wFirst + shCount);
    int n = shCount + szLocal;

    // Everything the counts promise is measured against the length before any storage is sized, so
    // a short answer never reaches a read. The sizes are computed in size_t from values capped
    // above, so the sum cannot wrap.
    std::size_t need = kStockHead + static_cast<std::size_t>(n) * sizeof(STOCKCODE) +
                       static_cast<std::size_t>(map1 + map2) * (sizeof(INDEXMACD) + sizeof(STOCKCAPITAL));
    if (need > len)
        return Fail(err, "stock tables: packet shorter than its counts");

    out.nShCount = static_cast<int16_t>(shCount);
    out.nSzCount = static_cast<int16_t>(szLocal);
    out.codes.resize(static_cast<std::size_t>(n));
    out.indexMacd.resize(static_cast<std::size_t>(map1 + map2));
    out.shCapital.resize(static_cast<std::size_t>(map1));
    out.szCapital.resize(static_cast<std::size_t>(map2));
    // Read in the answer's order: code records, MACD records, then the two capital tables. A
    // reader that cannot supply the bytes fails the build.
    if (!read(out.codes.data(), out.codes.size() * sizeof(STOCKCODE)) ||
        !read(out.indexMacd.data(), out.indexMacd.size() * sizeof(INDEXMACD)) ||
        !read(out.shCapital.data(), out.shCapital.size() * sizeof(STOCKCAPITAL)) ||
        !read(out.szCapital.data(), out.szCapital.size() * sizeof(STOCKCAPITAL)))
        return Fail(err, "stock tables: packet shorter than its counts");
    // fresh zeroed storage, whatever the set held before
    decltype(out.hq)(static_cast<std::size_t>(n)).swap(out.hq);

    // A number with no record keeps 0xFFFF.
    out.shNumToIndex.assign(static_cast<std::size_t>(map1), 0xFFFF);
    out.szNumToIndex.assign(static_cast<std::size_t>(map2), 0xFFFF);
    for (int i = 0; i < n; ++i) {
        const STOCKCODE& rec = out.codes[static_cast<std::size_t>(i)];
        // The high nibble of the first key byte picks the exchange's map. Numbers beyond the map
        // are skipped, and when two records share a number the later index wins.
        std::vector<WORD>& map = (rec.abKey[0] & 0xF0) == 0x10 ? out.shNumToIndex : out.szNumToIndex;
        if (rec.wNumber < map.size())
            map[rec.wNumber] = static_cast<WORD>(i);
    }
    return true;
}

} // namespace

bool BuildStockTables(const BYTE* p, std::size_t len, StockTableSet& out, std::string* err)
{
    // q walks the packet from the end of its head. A null p gives a null q, but BuildStockSet
    // refuses a null packet before any read.
    const BYTE* q = p ? p + kStockHead : nullptr;
    return BuildStockSet(
        p, len,
        [&](void* dst, std::size_t n) {
            // An empty table hands over a zero count, possibly with a null data pointer, so no
            // copy is made. Each read succeeds because the need check has already proved the bytes
            // are there.
            if (n > 0)
                std::memcpy(dst, q, n);
            q += n;
            return true;
        },
        out, err);
}

// The head is already in memory, and the file size stands in for the answer length. Each read
// takes the next bytes from the file's current position, so the file must stand right after the
// head; a short read fails the build.
bool BuildStockTables(const BYTE* head, CReadFile& file, StockTableSet& out, std::string* err)
{
    return BuildStockSet(
        head, file.Size(), [&](void* dst, std::size_t n) { return n == 0 || file.Read(dst, n); }, out, err);
}

// Fills the slot whose index the record itself carries, so records may come in any order and a
// repeated index overwrites the earlier one. Returns false when the index lies outside the code
// table. info and hq are sized to the codes first, so this also works on a set built elsewhere.
bool SplitQhContract(FuturesTableSet& set, const QHCONTRACTREC& rec)
{
    const BYTE* r = rec.ab;
    int i = ReadLe<int16_t>(r + 33);
    if (i < 0 || static_cast<std::size_t>(i) >= set.codes.size())
        return false;
    set.info.resize(set.codes.size());
    set.hq.resize(set.codes.size());
    STOCKCODE& code = set.codes[static_cast<std::size_t>(i)];
    QHINFO& qi = set.info[static_cast<std::size_t>(i)];
    QHHQ& hq = set.hq[static_cast<std::size_t>(i)];
    // The slot is cleared, so fields that the branch below does not write keep no earlier
    // contract's values.
    code = STOCKCODE{};
    qi = QHINFO{};
    hq = QHHQ{};
    std::memcpy(code.abKey, r, 7);
    qi.chSeries = static_cast<int8_t>(r[7]);
    qi.bFlags = r[32];
    qi.bKind = r[35];
    qi.bDecimals = r[36];
    qi.wFutVariety = 0xFFFF;
    DWORD openInterest = ReadLe<DWORD>(r + 41);
    BYTE market = r[0];
    // Three record layouts, chosen by the market byte and bit 0 of the kind: a 16-byte name with
    // an 8-byte short name, a 24-byte name, or the 16/8 split without a variety. Only the first
    // two read a variety number, each from a different offset.
    if (market < 54 && (qi.bKind & 0x01)) {
        hq.Slot(23) = openInterest;
        std::memcpy(qi.szName, r + 8, 16);
        std::memcpy(code.szName, r + 24, 8);
        qi.wVariety = ReadLe<WORD>(r + 22);
    } else if (market < 54) {
        std::memcpy(qi.szName, r + 8, 24);
        qi.wVariety = ReadLe<WORD>(r + 47);
        // Bit 2 of the kind together with a nonzero byte 31 marks a combination. Up to 6 bytes
        // from offset 41, ending at a 0 byte, follow the 24-byte name, and slot 23 stays 0.
        if ((qi.bKind & 0x04) && r[31] != 0) {
            // a combination carries a short text in place of its open interest
            int len = 0;
            while (len < 6 && r[41 + len])
                ++len;
            std::memcpy(qi.szName + 24, r + 41, static_cast<std::size_t>(len));
        } else {
            hq.Slot(23) = openInterest;
        }
    } else {
        hq.Slot(23) = openInterest;
        std::memcpy(qi.szName, r + 8, 16);
        std::memcpy(code.szName, r + 24, 8);
    }
    code.nPrevClose = ReadLe<int32_t>(r + 37);
    code.wNumber = static_cast<WORD>(i);
    std::memcpy(code.achTag, r + 45, 4);
    code.nVolBase = 0;
    qi.nProduct = -1;
    // With flag bit 1 set and kind bit 1 clear, the contract joins the first product whose 4-byte
    // code matches its own first four bytes. nProduct stays -1 when none matches.
    if ((qi.bFlags & 0x02) && !(qi.bKind & 0x02)) {
        auto it = std::find_if(set.products.begin(), set.products.end(),
                               [&](const QHPRODUCT& pr) { return std::memcmp(pr.abCode, r, 4) == 0; });
        if (it != set.products.end()) {
            std::size_t pi = static_cast<std::size_t>(it - set.products.begin());
            set.productRows.resize(set.products.size());
            QHPRODUCTROW& row = set.productRows[pi];
            // A row holds at most 24 indices; once it is full, each newer contract replaces the
            // one in the last place.
            if (row.bCount < 24)
                row.awIndex[row.bCount++] = static_cast<WORD>(i);
            else
                row.awIndex[23] = static_cast<WORD>(i);
            qi.nProduct = static_cast<int16_t>(pi);
        }
    }
    return true;
}

// The answer lies as: head, n contract records, m series, np products, an 8-byte variety head
// (variety count, start of the second variety table, two part counts), then the varieties.
bool BuildFuturesTables(const BYTE* p, std::size_t len, FuturesTableSet& out, std::string* err)
{
    if (!p || len < kQhHead)
        return Fail(err, "futures tables: packet shorter than its head");
    out = FuturesTableSet{};
    out.dwStamp = ReadLe<DWORD>(p + 10);
    int n = ReadLe<int16_t>(p + 14);
    int m = ReadLe<int16_t>(p + 16);
    int np = ReadLe<int16_t>(p + 18);
    if (n < 0 || m < 0 || np < 0)
        return Fail(err, "futures tables: negative count");
    // Offsets are sums of int16_t counts times record sizes, computed in size_t, so they cannot
    // wrap. One check of the end covers every table before the variety head.
    std::size_t off = kQhHead;
    std::size_t contracts = off;
    off += static_cast<std::size_t>(n) * sizeof(QHCONTRACTREC);
    std::size_t series = off;
    off += static_cast<std::size_t>(m) * sizeof(QHSERIES);
    std::size_t products = off;
    off += static_cast<std::size_t>(np) * sizeof(QHPRODUCT);
    // The 8 bytes of the variety head are included in the check, since they are read next.
    if (off + 8 > len)
        return Fail(err, "futures tables: packet shorter than its counts");
    int nv = ReadLe<int16_t>(p + off);
    int first2 = ReadLe<int16_t>(p + off + 2);
    out.nPartA = ReadLe<int16_t>(p + off + 4);
    out.nPartB = ReadLe<int16_t>(p + off + 6);
    off += 8;
    // Varieties are taken only when there are some and the two part counts add up to the contract
    // count. Otherwise the build still succeeds, with bVarietiesTaken false.
    if (nv > 0 && out.nPartA + out.nPartB == n) {
        if (off + static_cast<std::size_t>(nv) * sizeof(QHVARIETY) > len)
            return Fail(err, "futures tables: packet shorter than its varieties");
        // The second table's start may equal nv, which leaves that table empty.
        if (first2 < 0 || first2 > nv)
            return Fail(err, "futures tables: bad second variety table");
        out.varieties.resize(static_cast<std::size_t>(nv));
        std::memcpy(out.varieties.data(), p + off, static_cast<std::size_t>(nv) * sizeof(QHVARIETY));
        out.nVariety2First = first2;
        out.bVarietiesTaken = true;
    }

    out.series.resize(static_cast<std::size_t>(m));
    if (m > 0)
        std::memcpy(out.series.data(), p + series, static_cast<std::size_t>(m) * sizeof(QHSERIES));
    out.products.resize(static_cast<std::size_t>(np));
    if (np > 0)
        std::memcpy(out.products.data(), p + products, static_cast<std::size_t>(np) * sizeof(QHPRODUCT));
    // A stable sort by the 4-byte code keeps products with equal codes in packet order, and
    // SplitQhContract joins a contract to the first match. The rows are sized after sorting, so
    // row i belongs to sorted product i.
    std::stable_sort(out.products.begin(), out.products.end(),
                     [](const QHPRODUCT& a, const QHPRODUCT& b) { return std::memcmp(a.abCode, b.abCode, 4) < 0; });
    out.productRows.assign(out.products.size(), QHPRODUCTROW{});

    // Sized before splitting, because SplitQhContract bounds each record's index by the size of
    // codes. Slots that no record fills keep nProduct -1 and wFutVariety 0xFFFF.
    out.codes.assign(static_cast<std::size_t>(n), STOCKCODE{});
    out.info.assign(static_cast<std::size_t>(n), QHINFO{});
    out.hq.assign(static_cast<std::size_t>(n), QHHQ{});
    for (QHINFO& qi : out.info) {
        qi.nProduct = -1;
        qi.wFutVariety = 0xFFFF;
    }
    for (int i = 0; i < n; ++i) {
        // Each record is copied into a local before splitting. A record whose index is out of
        // range is passed over without failing the build.
        QHCONTRACTREC rec;
        std::memcpy(&rec, p + contracts + static_cast<std::size_t>(i) * sizeof rec, sizeof rec);
        SplitQhContract(out, rec);
    }
    return true;
}
