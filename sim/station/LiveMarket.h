// The station's listed futures as they trade, for the trading peers: one row per contract of
// SharedFutures (instrument id, best bid, best ask, last) that the station's market writes as it
// moves and the CTP front reads from its own threads. The table lives in the station's process (the
// test peers side by side) or in shared memory under a name (bvstation and a ctpfront started
// beside it), so that the front trades at the prices the terminal shows.
#pragma once
#include "platform/core/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace sim {

class CSimMarket;
struct SimQuote;

struct LIVEQUOTE {
    double dBid = 0, dAsk = 0, dLast = 0; // 0: no price
};

class CLiveMarket {
public:
    // rows for the listed futures of a market, at its prices now; with a name, in shared memory
    // under it (nullptr when it cannot be made), removed again with the table
    static std::shared_ptr<CLiveMarket> Create(const CSimMarket& m, const std::string& shmName = {});
    // the table another process made under a name, for reading; nullptr while there is none
    static std::shared_ptr<const CLiveMarket> Open(const std::string& shmName);
    // the name of the table a launcher's peers share: bvstation and ctpfront started side by side
    // (scripts/run, the desk) have the same parent
    static std::string NameFor(long launcherPid);

    ~CLiveMarket();
    CLiveMarket(const CLiveMarket&) = delete;
    CLiveMarket& operator=(const CLiveMarket&) = delete;

    // the station's side: a contract's quote after it moved (contracts beyond the table are not listed)
    void Write(int contract, const SimQuote& q);
    // the front's side: the instrument's prices; false when the table does not list it, or when its
    // row stays half written (a station killed inside a write): a read is bounded, never a wait
    bool Read(const std::string& instrument, LIVEQUOTE& q) const;
    // false once the name this table was opened or made under names another table (a station
    // restarted beside the front made a new one) or none
    bool IsCurrent() const;
    // a station killed inside a write of the contract's row leaves it so (tests)
    void LeaveWriteUnfinished(int contract);
    // counts every write: a reader that saw it unchanged has nothing new to match
    std::uint64_t Moves() const;

private:
    struct TABLE;
    CLiveMarket() = default;
    void IndexRows();
    TABLE* m_pTable = nullptr;
    std::size_t m_nBytes = 0;
    std::string m_strShm;  // set when this process made the shared table
    std::string m_strName; // the name the shared table was made or opened under
    bool m_bMapped = false;
    // the shared object's identity, to tell a table made again under the same name
    unsigned long m_nDev = 0, m_nIno = 0;
    std::map<std::string, int> m_mapRow; // instrument -> row
};

} // namespace sim
