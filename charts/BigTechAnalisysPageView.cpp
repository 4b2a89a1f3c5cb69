/*
 * Builds an index K-line page on top of the technical-analysis page. The factory stores the
 * record's period, and OnInitialUpdate resolves it against the default period before the base
 * update runs. Then it adds a small table of the index's keys at the foot of the data column.
 * DataColumnFoot reserves the table's height so that LayoutPanes places the panes above it, and
 * OnDraw and OnPageQuotes keep the table placed and refreshed.
 */
#include "charts/BigTechAnalisysPageView.h"

#include "charts/DaPanPageView.h"
#include "market/PageRecords.h"
#include "market/MarketData.h"
#include "pages/DrawSmallTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

// A record period in 4..15 is kept. Otherwise the default is used when it lies in 5..15, else
// PERIOD_DAY; e.g. record 20 with default 8 gives 8, and record 2 with default 3 gives PERIOD_DAY.
int IndexKLinePeriod(int recordPeriod, int defaultPeriod)
{
    if (recordPeriod >= 4 && recordPeriod <= 15)
        return recordPeriod;
    return defaultPeriod < 5 || defaultPeriod > 15 ? PERIOD_DAY : defaultPeriod;
}

CView* CreateBigTechAnalisysPage(const PvInfo& rec)
{
    // the default period is the tables' the page is given: it is read at the page's first update
    auto* v = new CBigTechAnalisysPageView(rec.abKey, -1);
    // The low byte of dwSubKind is the period; for the two custom periods the top 16 bits carry N.
    v->m_nRecordPeriod = static_cast<int>(rec.dwSubKind & 0xFF);
    // a custom period comes back with its own N
    if (v->m_nRecordPeriod == PERIOD_CUSTOM_MIN || v->m_nRecordPeriod == PERIOD_CUSTOM_DAYS)
        v->m_nCustomN = static_cast<WORD>(rec.dwSubKind >> 16);
    return v;
}

CBigTechAnalisysPageView::CBigTechAnalisysPageView(const BYTE* key7, int period) : CTechAnalisysPageView(key7, period)
{}

CBigTechAnalisysPageView::~CBigTechAnalisysPageView() = default;

void CBigTechAnalisysPageView::OnInitialUpdate()
{
    // The period is resolved once: resetting to -1 keeps later updates from overriding the period
    // in use.
    if (m_nRecordPeriod >= 0) {
        SetInitialPeriod(IndexKLinePeriod(m_nRecordPeriod, Services().Securities().nDefaultPeriod));
        m_nRecordPeriod = -1;
    }
    CTechAnalisysPageView::OnInitialUpdate();
    // There is no table without a security, and the table is never built a second time.
    if (m_bNoSecurity || m_pSmall)
        return;
    BYTE key[9];
    std::memcpy(key, m_key.data(), 9);
    if (key[0] >= 48)
        return;
    const auto keys = CollectIndexKeys(Services().Securities(), key);
    // Each row is 10 bytes: the 9-byte key followed by a zero byte.
    std::vector<BYTE> rows(keys.size() * 10, 0);
    for (std::size_t i = 0; i < keys.size(); ++i)
        std::memcpy(rows.data() + 10 * i, keys[i].data(), 9);
    m_pSmall = std::make_unique<CDrawSmallTable>(SmallTableRect());
    m_pSmall->ServeFrom(Services());
    m_pSmall->SetupColumns(static_cast<int>(keys.size()), keys.size() == 3 ? 3 : 0, nullptr);
    m_pSmall->MoveTo(SmallTableRect(), nullptr);
    m_pSmall->SetRows(rows.data(), static_cast<int>(keys.size()), nullptr);
    // the panes above it make room
    LayoutPanes();
    Invalidate(FALSE);
}

// The foot is the table's content height plus 4 pixels, or 0 when there is no table.
int CBigTechAnalisysPageView::DataColumnFoot() const { return m_pSmall ? m_pSmall->ContentHeight() + 4 : 0; }

CRect CBigTechAnalisysPageView::SmallTableRect() const
{
    const CRect& rc = m_rcData;
    // The top is clamped to the data column's top when the table is taller than the column.
    return CRect(rc.left + 1, std::max(rc.top, rc.bottom - DataColumnFoot()), rc.right, rc.bottom);
}

void CBigTechAnalisysPageView::OnDraw(CDC* pDC)
{
    CTechAnalisysPageView::OnDraw(pDC);
    if (!m_pSmall)
        return;
    const CRect r = SmallTableRect();
    // The table is moved only when its rectangle has changed, for example after a resize.
    if (r != m_pSmall->m_position)
        m_pSmall->MoveTo(r, nullptr);
    pDC->FillSolidRect(&r, Services().Color(1));
    m_pSmall->Draw(pDC, r);
}

void CBigTechAnalisysPageView::OnPageQuotes(SecurityTableViews& views)
{
    CTechAnalisysPageView::OnPageQuotes(views);
    if (!m_pSmall)
        return;
    m_pSmall->OnQuoteUpdate(nullptr, views);
    CRect r = SmallTableRect();
    InvalidateRect(&r, FALSE);
}
