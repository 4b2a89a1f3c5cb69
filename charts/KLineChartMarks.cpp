// The day chart of a stock: prices adjusted over its ex-rights events, the information items of its
// .HID file, the marks of both under their bars, their tips and the information list.
#include "charts/KLineChartObj.h"

#include "pages/PageServices.h"
#include "market/Log.h"
#include "market/StockInfoFiles.h"
#include "pages/FrameServices.h"
#include "pages/MainFrameFiles.h"
#include "pages/SysControl.h"
#include "pages/core/ProgramPaths.h"
#include "platform/core/Codec.h"
#include "platform/ui/DC.h"
#include "platform/ui/MeasureDlg.h"
#include "platform/ui/Wnd.h"

#include <cstring>

namespace {
// Pointer rows within this many pixels of the plot's edges pick a tip: GetExRightsTip takes
// [bottom-10, bottom) as the ex-rights strip and [top, top+10) as the information strip.
constexpr int kMarkStrip = 10; // the strips along the main region's top and bottom edges
// Stored as the frame tip's m_nFlag, so HideMarkTip and GetExRightsTip can tell a tip of these
// marks from other tips of the frame.
constexpr BYTE TIP_EXRIGHTS = 1, TIP_INFO = 16;

// Ex-rights, the .HID items and their marks are all loaded or shown only for keys that pass this
// test.
bool IsStockKey(const std::array<BYTE, 10>& key) { return key[0] < 48; }
} // namespace

// Hides the frame tip only when this chart has a record shown and the tip carries one of the two
// mark flags; any other tip stays up.
void CKLineChartObj::HideMarkTip()
{
    // a tip of this chart's marks does not outlive the stock or the chart it was shown for
    if (m_nTipRec >= 0 && FrameTip() && FrameTip()->IsShown() &&
        (FrameTip()->m_nFlag == TIP_EXRIGHTS || FrameTip()->m_nFlag == TIP_INFO))
        FrameTip()->Hide();
    // Reset in every case, so a later GetExRightsTip never takes a stale record for the one on
    // screen.
    m_nTipRec = -1;
}

void CKLineChartObj::LoadExRights()
{
    HideMarkTip();
    // Cleared before the key test, so a key that fails it leaves no records, IsAdjusting turns
    // false and ShownBars returns the raw bars.
    m_exRights.Clear();
    m_aAdjusted.clear();
    if (!IsStockKey(m_key))
        return;
    // NotFound and Damaged are only logged; any other result is silent.
    const FhkgLoad r = LoadExRightsFiles(Services().Paths().strInfoDir, m_key.data(), m_nPriceDivisor, m_exRights);
    if (r == FhkgLoad::NotFound)
        WriteLog("BinarySearchPos error!");
    else if (r == FhkgLoad::Damaged)
        WriteLog(("ex-rights block of " + m_strTitleCode + " does not fit its file: left out").c_str());
}

bool CKLineChartObj::IsAdjusting() const
{
    // All five must hold: a mode other than ADJUST_NONE, a day or longer period, no trend mode,
    // loaded records and a stock key.
    return m_nAdjustMode != ADJUST_NONE && m_series.m_nPeriod >= PERIOD_DAY && !IsTrendMode() &&
           !m_exRights.aRecs.empty() && IsStockKey(m_key);
}

int CKLineChartObj::SetAdjustMode(int mode)
{
    const int old = m_nAdjustMode;
    // Returns the previous mode; asking for the current one recomputes nothing.
    if (mode == old)
        return old;
    m_nAdjustMode = mode;
    if (m_series.m_nPeriod >= PERIOD_DAY && !m_exRights.aRecs.empty()) {
        // Emptying the copy makes ComputeAdjusted, reached through Recalc and FeedPanels, rebuild
        // it from bar 0.
        m_aAdjusted.clear();
        Recalc(true, 0);
    }
    return old;
}

// from is the first bar whose adjusted copy is stale; e.g. 500 bars with 500 copies and from = 498
// redo bars 498 and 499 only.
void CKLineChartObj::ComputeAdjusted(int from)
{
    if (!IsAdjusting()) {
        m_aAdjusted.clear();
        return;
    }
    const int n = m_series.Count();
    // A size that differs from the series means the copies are stale or unset, so every bar is
    // redone.
    if (static_cast<int>(m_aAdjusted.size()) != n) {
        m_aAdjusted.resize(static_cast<std::size_t>(n));
        from = 0;
    }
    // Keeps from in [0, n]; from = n adjusts no bar.
    from = std::clamp(from, 0, n);
    AdjustBars(m_series.Bars() + from, n - from, m_aAdjusted.data() + from, m_exRights.aRecs, m_nAdjustMode);
}

const Bar* CKLineChartObj::ShownBars() const
{
    // The adjusted copy is handed out only while it matches the series bar for bar; new bars not
    // yet adjusted fall back to the raw ones.
    if (IsAdjusting() && static_cast<int>(m_aAdjusted.size()) == m_series.Count() && !m_aAdjusted.empty())
        return m_aAdjusted.data();
    return m_series.Bars();
}

void CKLineChartObj::LoadHidFile()
{
    m_hid.Clear();
    m_nInfoMarks = 0;
    if (!IsStockKey(m_key))
        return;
    ::LoadHidFile(HidPath(Services().Paths().strDataDir.c_str(), m_key.data()), m_hid);
    // m_nInfoMarks follows the record count, 0 for a key that is not a stock's.
    m_nInfoMarks = static_cast<int>(m_hid.aRecs.size());
}

bool CKLineChartObj::SaveHidPacket(const BYTE* p, std::size_t len)
{
    // The low 16 bits of the server version, 0 without a frame.
    const WORD version = Services().Frame() ? static_cast<WORD>(Services().Frame()->ServerVersion() & 0xFFFF) : 0;
    const int n = MergeHidAnswer(m_hid, p, len, m_key.data(), version);
    // A negative count rejects the packet and leaves the items and m_nInfoMarks as they were.
    if (n < 0)
        return false;
    m_nInfoMarks = n;
    if (n > 0) {
        // a file that cannot be written leaves the items in memory
        SaveHidFile(HidPath(Services().Paths().strDataDir.c_str(), m_key.data()), m_hid);
        // Only the chart's own rectangle is repainted, and only when there are bars to carry
        // marks.
        if (m_series.Count() > 0 && m_pView)
            m_pView->InvalidateRect(&m_rcPos, FALSE);
    }
    return true;
}

// bar is 1-based: bar 1 reads ShownBars()[0]; returns 8 on a hit and 0 otherwise, and rec may be
// null.
int CKLineChartObj::FindInfoRec(int bar, int* rec) const
{
    if (bar < 1 || bar > m_series.Count())
        return 0;
    const int i = FindHidRecord(m_hid, TimeToDate(ShownBars()[bar - 1].nTime));
    if (i < 0)
        return 0;
    if (rec)
        *rec = i;
    return 8;
}

int CKLineChartObj::FindExRightsMark(int bar, int* rec) const
{
    if (bar < 1 || bar > m_series.Count() || m_exRights.aRecs.empty())
        return 0;
    const int i = FindExRightsRec(m_exRights, TimeToDate(ShownBars()[bar - 1].nTime));
    if (i < 0)
        return 0;
    if (rec)
        *rec = i;
    // 129 when the record's 0x80 bit is set, else 1; DrawMarks draws both, GetExRightsTip shows no
    // tip for 129.
    return (m_exRights.aRecs[static_cast<std::size_t>(i)].bFlags & 0x80) ? 129 : 1;
}

bool CKLineChartObj::MarksShown() const
{
    // Day period only, so weekly and monthly charts show no marks.
    return m_series.m_nPeriod == PERIOD_DAY && IsStockKey(m_key) && !IsTrendMode() && !m_aPanels.empty() &&
           (!m_hid.aRecs.empty() || !m_exRights.aRecs.empty());
}

bool CKLineChartObj::GetExRightsTip(CPoint pt)
{
    if (!MarksShown())
        return false;
    const CDrawChart& main = *m_aPanels.front();
    const CRect& rc = main.m_rcInner;
    if (pt.x < rc.left || pt.x >= rc.right)
        return false;
    BYTE mode = 0;
    if (pt.y >= rc.bottom - kMarkStrip && pt.y < rc.bottom)
        mode = TIP_EXRIGHTS;
    else if (pt.y >= rc.top && pt.y < rc.top + kMarkStrip)
        mode = TIP_INFO;
    else
        return false;
    const int count = m_series.Count();
    // HitTest with flag 1 gives the 1-based bar under the pointer, which FindInfoRec and
    // FindExRightsMark take as is.
    const int bar = main.HitTest(pt.x, pt.y, 1);
    if (bar < 1 || bar > count)
        return false;
    int rec = -1;
    auto found = [&](int b) { return mode == TIP_INFO ? FindInfoRec(b, &rec) != 0 : FindExRightsMark(b, &rec) != 0; };
    // SearchNearBar looks around the hit bar, with the pitch, for a bar the lambda accepts; the
    // lambda writes rec on each hit it reports.
    const int at = SearchNearBar(bar, main.m_fPitch, count, found);
    if (at < 0)
        return false;
    // a mark that asks for no tip shows none, even though the bar carries it
    if (mode == TIP_EXRIGHTS && FindExRightsMark(at, &rec) == 129)
        return false;
    // The record's date is the tip's owner; owner, flag and record together tell whether the tip
    // on screen is already this one, which is then left as it is.
    const DWORD owner = static_cast<DWORD>(mode == TIP_INFO ? m_hid.aRecs[static_cast<std::size_t>(rec)].nDate
                                                            : m_exRights.aRecs[static_cast<std::size_t>(rec)].nDate);
    if (!FrameTip())
        return false;
    if (FrameTip()->IsShown() && FrameTip()->m_nOwner == owner && FrameTip()->m_nFlag == mode && m_nTipRec == rec)
        return true;
    std::string caption, text;
    if (mode == TIP_INFO) {
        const HidRecord& r = m_hid.aRecs[static_cast<std::size_t>(rec)];
        caption = DateCaption(r.nDate);
        text = GbkToUtf8(HidRecordText(r));
    } else if (!BuildExRightsTip(m_exRights, rec, caption, text)) {
        return false;
    }
    // The tip stands 5 pixels right of the pointer, in screen coordinates when there is a view.
    CPoint sp(pt.x + 5, pt.y);
    if (m_pView)
        m_pView->ClientToScreen(&sp);
    m_nTipRec = rec;
    FrameTip()->Measure(sp.x, sp.y, caption, text, owner, mode);
    return true;
}

bool CKLineChartObj::ShowInfoMine(CPoint)
{
    if (!FrameTip() || !FrameTip()->IsShown() || FrameTip()->m_nFlag != TIP_INFO || m_hid.aRecs.empty())
        return false;
    IFrameServices* f = Services().Frame();
    if (!f)
        return false;
    std::vector<InfoItem> items(m_hid.aRecs.size());
    // The byte copy requires that InfoItem and the .HID record type share size and layout.
    std::memcpy(items.data(), m_hid.aRecs.data(), items.size() * sizeof(InfoItem));
    // The tip's record becomes the list's selection, -1 when it is outside the items.
    const int selected = m_nTipRec >= 0 && m_nTipRec < static_cast<int>(items.size()) ? m_nTipRec : -1;
    FrameTip()->Hide();
    f->ShowStockInfoList(m_key.data(), items, selected, m_pView, IsTrendMode() ? 32 : 16);
    return true;
}

void CKLineChartObj::DrawMarks(CDC* dc, const CDrawChart& panel) const
{
    if (!MarksShown() || panel.m_nBarCount == 0)
        return;
    const CRect& rc = panel.m_rcInner;
    const int n = panel.VisibleSpan();
    // Half the pitch, clamped to 2..4 pixels: a pitch of 5 gives 2 (a 5-pixel wide mark), a pitch
    // of 12 gives 4.
    const int half = std::clamp(static_cast<int>(panel.m_fPitch / 2), 2, 4);
    CPen info(PS_SOLID, 1, Services().Color(55));
    CBrush infoFill(Services().Color(55));
    CPen exr(PS_SOLID, 1, Services().Color(80));
    CBrush exrFill(Services().Color(80));
    CPen* oldPen = dc->SelectObject(&info);
    CBrush* oldBrush = dc->SelectObject(&infoFill);
    // b is the panel's 0-based index; the lookups take b + 1.
    for (int b = panel.m_nFirst; b < panel.m_nFirst + n; ++b) {
        const int x = panel.GetBarX(b);
        // A negative x means the bar has no column in the plot.
        if (x < 0)
            continue;
        if (FindInfoRec(b + 1, nullptr)) {
            // a small flag hanging from the top edge: an item of the company's news
            dc->SelectObject(&info);
            // Pen and brush are selected again for each mark, since both kinds can alternate along
            // the bars.
            dc->SelectObject(&infoFill);
            POINT tri[3] = {{x - half, rc.top + 1}, {x + half, rc.top + 1}, {x, rc.top + 1 + 2 * half}};
            dc->Polygon(tri, 3);
        }
        if (FindExRightsMark(b + 1, nullptr)) {
            // a marker standing on the bottom edge: the day the stock went ex-rights
            dc->SelectObject(&exr);
            dc->SelectObject(&exrFill);
            POINT tri[3] = {{x - half, rc.bottom - 2}, {x + half, rc.bottom - 2}, {x, rc.bottom - 2 - 2 * half}};
            dc->Polygon(tri, 3);
        }
    }
    // The old objects go back before the local pens and brushes are destroyed.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}
