#include "sim/station/LiveMarket.h"

#include "sim/station/SharedMarket.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace sim {

namespace {
constexpr std::uint32_t kMagic = 0x4C495645; // "LIVE"

// one contract; its prices change under the sequence (odd while the station writes them), so that a
// reader never takes a bid of one move with the ask of another
struct ROW {
    char szInstrument[32];
    std::int32_t nDivisor; // price units per yuan
    std::atomic<std::uint32_t> nSeq;
    std::atomic<std::int32_t> nBid, nAsk, nLast;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free,
              "the rows are shared between processes");
} // namespace

struct CLiveMarket::TABLE {
    std::atomic<std::uint32_t> nMagic; // set once the rows are laid out
    std::uint32_t nRows;
    std::atomic<std::uint64_t> nMoves;
    ROW* Rows() { return reinterpret_cast<ROW*>(this + 1); }
    const ROW* Rows() const { return reinterpret_cast<const ROW*>(this + 1); }
};

std::shared_ptr<CLiveMarket> CLiveMarket::Create(const CSimMarket& m, const std::string& shmName)
{
    const std::vector<SHAREDCONTRACT> listed = SharedFutures(m);
    std::shared_ptr<CLiveMarket> live(new CLiveMarket);
    live->m_nBytes = sizeof(TABLE) + listed.size() * sizeof(ROW);
    void* mem = nullptr;
    if (shmName.empty()) {
        mem = ::operator new(live->m_nBytes);
    } else {
        ::shm_unlink(shmName.c_str()); // what a station of an earlier run left
        const int fd = ::shm_open(shmName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
        struct stat st {};
        if (::ftruncate(fd, static_cast<off_t>(live->m_nBytes)) == 0 && ::fstat(fd, &st) == 0) {
            mem = ::mmap(nullptr, live->m_nBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            live->m_nDev = static_cast<unsigned long>(st.st_dev);
            live->m_nIno = static_cast<unsigned long>(st.st_ino);
        }
        ::close(fd);
        if (!mem || mem == MAP_FAILED) {
            ::shm_unlink(shmName.c_str());
            return nullptr;
        }
        live->m_strShm = shmName;
        live->m_strName = shmName;
        live->m_bMapped = true;
    }
    TABLE* t = new (mem) TABLE{{0}, static_cast<std::uint32_t>(listed.size()), {0}};
    for (std::size_t i = 0; i < listed.size(); ++i) {
        ROW* r = new (&t->Rows()[i]) ROW{};
        std::snprintf(r->szInstrument, sizeof r->szInstrument, "%s", listed[i].strInstrument.c_str());
        r->nDivisor = listed[i].nDivisor;
    }
    live->m_pTable = t;
    live->IndexRows();
    for (std::size_t i = 0; i < listed.size(); ++i)
        live->Write(static_cast<int>(i), m.Contracts()[i].q);
    t->nMagic.store(kMagic, std::memory_order_release);
    return live;
}

std::shared_ptr<const CLiveMarket> CLiveMarket::Open(const std::string& shmName)
{
    const int fd = ::shm_open(shmName.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    void* mem = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= sizeof(TABLE))
        mem = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mem == MAP_FAILED)
        return nullptr;
    std::shared_ptr<CLiveMarket> live(new CLiveMarket);
    live->m_pTable = static_cast<TABLE*>(mem);
    live->m_nBytes = static_cast<std::size_t>(st.st_size);
    live->m_bMapped = true;
    live->m_strName = shmName;
    live->m_nDev = static_cast<unsigned long>(st.st_dev);
    live->m_nIno = static_cast<unsigned long>(st.st_ino);
    // a table still being laid out, or not one of ours, is not followed
    if (live->m_pTable->nMagic.load(std::memory_order_acquire) != kMagic ||
        sizeof(TABLE) + live->m_pTable->nRows * sizeof(ROW) > live->m_nBytes)
        return nullptr;
    live->IndexRows();
    return live;
}

std::string CLiveMarket::NameFor(long launcherPid) { return "/bvsim-market." + std::to_string(launcherPid); }

CLiveMarket::~CLiveMarket()
{
    if (!m_pTable)
        return;
    if (m_bMapped) {
        ::munmap(m_pTable, m_nBytes);
        // the name is let go only while it is still this table's: a station started again since
        // made its own under it
        if (!m_strShm.empty() && IsCurrent())
            ::shm_unlink(m_strShm.c_str());
    } else {
        ::operator delete(m_pTable);
    }
}

void CLiveMarket::IndexRows()
{
    for (std::uint32_t i = 0; i < m_pTable->nRows; ++i) {
        const ROW& r = m_pTable->Rows()[i];
        m_mapRow[std::string(r.szInstrument, strnlen(r.szInstrument, sizeof r.szInstrument))] = static_cast<int>(i);
    }
}

void CLiveMarket::Write(int contract, const SimQuote& q)
{
    if (contract < 0 || static_cast<std::uint32_t>(contract) >= m_pTable->nRows)
        return;
    ROW& r = m_pTable->Rows()[contract];
    // one writer; every access is sequentially consistent, so a reader that finds the same even
    // sequence before and after its reads has one move's prices
    const std::uint32_t seq = r.nSeq.load();
    r.nSeq.store(seq + 1);
    r.nBid.store(q.nBid);
    r.nAsk.store(q.nAsk);
    r.nLast.store(q.nLast);
    r.nSeq.store(seq + 2);
    m_pTable->nMoves.fetch_add(1);
}

bool CLiveMarket::Read(const std::string& instrument, LIVEQUOTE& q) const
{
    auto it = m_mapRow.find(instrument);
    if (it == m_mapRow.end())
        return false;
    const ROW& r = m_pTable->Rows()[it->second];
    std::int32_t bid = 0, ask = 0, last = 0;
    // a write takes a few stores: a row still changing after this many tries has lost its writer
    constexpr int kTries = 100000;
    for (int tries = 0;; ++tries) {
        if (tries == kTries)
            return false;
        const std::uint32_t seq = r.nSeq.load();
        bid = r.nBid.load();
        ask = r.nAsk.load();
        last = r.nLast.load();
        if (!(seq & 1) && r.nSeq.load() == seq)
            break;
    }
    const double d = r.nDivisor > 0 ? r.nDivisor : 1;
    q.dBid = bid > 0 ? bid / d : 0;
    q.dAsk = ask > 0 ? ask / d : 0;
    q.dLast = last > 0 ? last / d : 0;
    return true;
}

std::uint64_t CLiveMarket::Moves() const { return m_pTable->nMoves.load(); }

bool CLiveMarket::IsCurrent() const
{
    if (m_strName.empty())
        return true; // a table of this process alone
    const int fd = ::shm_open(m_strName.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && static_cast<unsigned long>(st.st_dev) == m_nDev &&
                      static_cast<unsigned long>(st.st_ino) == m_nIno;
    ::close(fd);
    return same;
}

void CLiveMarket::LeaveWriteUnfinished(int contract)
{
    if (contract < 0 || static_cast<std::uint32_t>(contract) >= m_pTable->nRows)
        return;
    ROW& r = m_pTable->Rows()[contract];
    r.nSeq.store(r.nSeq.load() | 1);
}

} // namespace sim
