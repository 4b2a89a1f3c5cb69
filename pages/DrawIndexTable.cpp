/*
 * Fills the name header's two lines from the first security key, then paints a filled box with the
 * name centred in the top half, the code line centred in the bottom half, and a rule along the
 * bottom edge.
 */
#include "pages/DrawIndexTable.h"
#include "pages/SecurityKey.h"

#include "market/StockTables.h"
#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "platform/core/Codec.h"
#include "platform/ui/DC.h"

#include <cstring>

void CDrawIndexTable::SetRows(const BYTE* keys, int count, CBasePageView* pView)
{
    // Both lines are cleared first, so a null key list, a zero count or a key with no record
    // leaves the header blank.
    m_strName.clear();
    m_strCode.clear();
    if (keys && count > 0) {
        auto key = SecurityKey9(keys);
        SecurityTableViews& views = Services().Securities();
        if (const STOCKCODE* rec = FindStockRecord(views, key.data(), false)) {
            m_strName = GetStockDisplayName(views, rec);
            // A first key byte of 48..63 shows the record's 8-byte name, ended by the ninth zero
            // byte and converted from GBK; other keys show up to six code bytes after the first
            // byte.
            if (key[0] >= 48 && key[0] <= 63) {
                char name[9] = {};
                std::memcpy(name, rec->szName, 8);
                m_strCode = GbkToUtf8(name);
            } else {
                m_strCode.assign(reinterpret_cast<const char*>(key.data() + 1),
                                 strnlen(reinterpret_cast<const char*>(key.data() + 1), 6));
            }
            // Modes 1..6 add " C" and the number (mode 3 gives " C3"); modes 7 and 8 add fixed
            // marks; other modes add nothing.
            if (m_nRelative >= 1 && m_nRelative <= 6)
                m_strCode += " C" + std::to_string(m_nRelative);
            else if (m_nRelative == 7)
                m_strCode += " 主力";
            else if (m_nRelative == 8)
                m_strCode += " 指数";
        }
    }
    InvalidateIn(pView);
}

// Two lines of 24 pixels plus 4 of margin: 52.
int CDrawIndexTable::WantedHeight() { return 2 * 24 + 4; }

void CDrawIndexTable::Draw(CDC* pDC, const CRect&)
{
    CRect r = m_position;
    if (r.IsRectEmpty())
        return;
    pDC->FillSolidRect(&r, Services().Color(1));
    CFont* old = pDC->SelectObject(SysCtrlGetFont(7));
    pDC->SetBkMode(TRANSPARENT);
    CRect top(r.left + 2, r.top + 2, r.right - 2, r.top + r.Height() / 2);
    CRect bottom(r.left + 2, top.bottom, r.right - 2, r.bottom - 2);
    pDC->SetTextColor(Services().Color(22));
    pDC->DrawText(m_strName.c_str(), -1, &top, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    pDC->SetTextColor(Services().Color(23));
    pDC->DrawText(m_strCode.c_str(), -1, &bottom, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    pDC->SelectObject(old);
    CPen pen(PS_SOLID, 1, Services().Color(37));
    CPen* oldPen = pDC->SelectObject(&pen);
    pDC->MoveTo(r.left, r.bottom - 1);
    pDC->LineTo(r.right, r.bottom - 1);
    pDC->SelectObject(oldPen);
}
