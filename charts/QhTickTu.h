// The tick-detail chart: every deal of the day of one contract (or stock) as the tick page shows it,
// in the K-line chart's regions ("TICK", "VOLTICK", "MACD") over its own deal records, older blocks
// from the station in front, live deals from the quote pushes at the end.
#pragma once
#include "charts/KLineChartObj.h"
#include "charts/core/TickCore.h"

#include <functional>
#include <vector>

class CQhTickTu : public CKLineChartObj {
public:
    // flags: the contract's information flags byte (0 for stocks)
    CQhTickTu(CWnd* view, const BYTE* key9, BYTE flags);
    // a chart drawn for no window, served by the bundle it is handed
    CQhTickTu(const CPageServices& services, const BYTE* key9, BYTE flags);

    // the serial of a tick request sent for this chart; answers with another serial are dropped
    void AddRequest(WORD serial) { m_series.AddRequest(serial); }
    // A tick answer: the deals taken (0 or more), or -1 when it is not one for this chart (another
    // type or serial, or lengths that do not hold together).
    int OnTickAnswer(const BYTE* p, std::size_t len);
    // a quote push: true when a deal was appended
    bool OnTickQuote();
    // appends a deal made elsewhere (the push path and the benchmark)
    void AppendDeal(const Bar& deal);
    // the security changed (the page's key): every deal goes
    void Reset(const BYTE* key9, BYTE flags);
    void Draw(CDC* dc, const CRect& clip);
    void PlainRegions();

    const std::vector<Bar>& Deals() { return m_series.RawBars(); }
    int DealCount() const { return m_series.Count(); }

    BYTE m_bFlags = 0;
    int m_nLot = 0;
    TickLiveState m_live;
    std::string m_strLastDrop; // why the last answer was dropped
    // an open chart data list gets every new deal: (records, count, first new index)
    std::function<void(const Bar*, int, int)> m_fnDealsChanged;
};
