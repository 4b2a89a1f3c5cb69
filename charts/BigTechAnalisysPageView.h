// An index's K-line page (kind 611): the technical-analysis page of the index, on days when the
// default period is tick or minutes, with the small table of the index and its exchange's indices
// under the data column.
#pragma once
#include "market/PageRecords.h"
#include "charts/TechAnalisysPageView.h"

#include <memory>

class CDrawSmallTable;
struct PvInfo;

class CBigTechAnalisysPageView : public CTechAnalisysPageView {
public:
    static constexpr WORD PAGE_KIND = PAGE_INDEX_KLINE;

    CBigTechAnalisysPageView(const BYTE* key7, int period);
    ~CBigTechAnalisysPageView() override;

    void OnInitialUpdate() override;
    const char* ViewKindTitle() const override { return "大盘技术分析"; }
    void OnDraw(CDC* pDC) override;
    void OnPageQuotes(SecurityTableViews& views) override;
    // the index's volumes in hundreds of hands
    DWORD VolumeScale() const override { return 100; }
    // the small table at the data column's foot, below the quote list and the deals
    int DataColumnFoot() const override;
    CDrawSmallTable* SmallTable() const { return m_pSmall.get(); }
    // where the small table lies: the foot of the data column, its lines' height
    CRect SmallTableRect() const;

private:
    friend CView* CreateBigTechAnalisysPage(const PvInfo& rec);
    std::unique_ptr<CDrawSmallTable> m_pSmall;
    // a page made from a record: the record's period, resolved against the default at the first update
    int m_nRecordPeriod = -1;
};

// the period of an index's K-line page: the record's, else the default period, on days below 5
int IndexKLinePeriod(int recordPeriod, int defaultPeriod);
CView* CreateBigTechAnalisysPage(const PvInfo& rec);
