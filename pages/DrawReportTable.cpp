#include "pages/DrawReportTable.h"

#include "market/ColumnDefs.h"
#include "pages/BasePageView.h"
#include "pages/PageStyle.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Profile.h"
#include "platform/ui/DC.h"

#include <cstring>

namespace {
constexpr int kNameColumn = 40;
constexpr char kHeaderSection[] = "抬头";
} // namespace

CDrawReportTable::CDrawReportTable(const CRect& rect, int mode) : CDrawTable(rect), m_nMode(mode)
{
    m_wFlags |= TABLE_HEADER_BAR;
    m_bTag = 0x40;
    m_bHighlight = 1;
    // a strip inside a page: the columns that do not fit are cut, the page's layout stays
    m_bKeepWidth = 1;
    if (mode == 0)
        m_wFlags |= TABLE_HEADER;
}

void CDrawReportTable::SetCodeList(const BYTE* keys, int count, const char* headerName, CBasePageView* pView)
{
    CFont* font = PageFont(m_nMode == 2 ? 7 : 3);
    const int nColumns = static_cast<int>(Services().Columns().aDefs.size());
    // the set: the named one, else the first of the section
    std::string value;
    const auto lines = GetPrivateProfileSection(kHeaderSection, Services().Paths().strCfgFile.c_str());
    for (const std::string& l : lines) {
        const std::size_t eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = l.substr(0, eq);
        if (value.empty() || (headerName && name == headerName))
            value = l.substr(eq + 1);
        if (!headerName || !*headerName || name == headerName)
            break;
    }
    std::vector<HeaderSetEntry> entries;
    auto add = [&](int column) {
        HeaderSetEntry e{};
        e.wKeyIndex = static_cast<WORD>(column);
        if (column < nColumns)
            std::snprintf(e.szName, sizeof e.szName, "%s",
                          Services().Columns().aDefs[static_cast<std::size_t>(column)].strHeader.c_str());
        entries.push_back(e);
    };
    if (m_nMode == 0)
        add(kNameColumn);
    // the set's text reads as the big-order list's column numbers do
    for (int c : ParseBigOrderColumns(value, nColumns))
        if (c != kNameColumn || m_nMode != 0)
            add(c);
    std::vector<CDrawColumn> cols;
    BuildColumns(cols, entries.data(), static_cast<int>(entries.size()), nullptr, 22);
    for (CDrawColumn& c : cols) {
        c.wLayout |= COL_SHOWN;
        c.dwLineStyle = 5;
    }
    if (!cols.empty())
        cols.back().wLayout |= COL_REST;
    std::vector<CDrawColumn> lines1;
    SetColumns(0, static_cast<int>(cols.size()), std::max(count, 1), 1, font, 0, 2, 0, 97, cols, lines1, pView);
    // a header strip measures its columns by their titles: a character's room between two titles
    // keeps them apart, and the columns that then do not fit are cut
    if (m_nMode == 0) {
        TEXTMETRIC tm{};
        MeasureDC()->GetTextMetrics(&tm);
        for (CDrawColumn& c : m_aColumns) {
            c.nWanted += tm.tmAveCharWidth;
            c.nWidth += tm.tmAveCharWidth;
        }
        MoveTo(m_position, pView);
    }
    m_bShowNames = 1;
    CDrawTable::SetRows(keys, count, pView);
}

void CDrawReportTable::Reload(const BYTE* keys, int count, CBasePageView* pView)
{
    CDrawTable::SetRows(keys, count, pView);
    SetPosition(m_rcSaved, pView);
    InvalidateIn(pView);
}

void CDrawReportTable::SetVisible(bool bVisible, CBasePageView* pView)
{
    m_bVisible = bVisible ? 1 : 0;
    InvalidateIn(pView);
}

void CDrawReportTable::Draw(CDC* pDC, const CRect& clip)
{
    if (!m_bVisible || !pDC)
        return;
    CRect r;
    if (!r.IntersectRect(&m_position, &clip))
        return;
    pDC->SaveDC();
    pDC->IntersectClipRect(&m_position);
    CDrawTable::Draw(pDC, r);
    pDC->RestoreDC(-1);
}
