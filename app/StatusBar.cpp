/*
 * Runs a status bar that paints its own panes. Each pane in m_aPanes keeps an id, a text width,
 * style bits, a dirty bit (bit 1 of nFlags) and its text. SetIndicators builds the panes.
 * SetPaneText and SetPaneStyle set the dirty bit and invalidate, and OnPaint clears it again.
 * Layout turns the widths into rectangles, and painting, hit-testing and partial invalidation all
 * use it. CInfoStatusBar adds a one-second clock, gives the first three panes an equal share of
 * the width on WM_SIZE, and draws quote texts token by token; a pacer repaints the changed quote
 * panes together.
 */
#include "app/StatusBar.h"
#include "platform/core/Clock.h"

#include "market/MarketData.h"
#include "market/StatusBarQuotes.h"
#include "pages/PushPacer.h"
#include "pages/SysControl.h"
#include "platform/ui/DC.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <ctime>

// Gives each known pane id a fixed sample text that SetIndicators measures to size the pane; the
// clock's sample is eight characters wide, like a real time. Unknown ids get an empty string,
// which SetIndicators reports as a failure.
const char* StatusPaneString(UINT id)
{
    switch (id) {
    case ID_PANE_QUOTE1:
        return "关注1";
    case ID_PANE_QUOTE2:
        return "关注2";
    case ID_PANE_QUOTE3:
        return "关注3";
    case ID_PANE_COMMHQ:
        return "CommHq";
    case ID_PANE_COMMTRADE:
        return "CommTrade";
    case ID_PANE_CLOCK:
        return "20:30:30";
    default:
        return "";
    }
}

CNewStatusBar::CNewStatusBar() = default;
CNewStatusBar::~CNewStatusBar() = default;

BOOL CNewStatusBar::Create(CWnd* pParent, DWORD dwStyle, UINT nID)
{
    // Keeps only the bits of the caller's style that fall under the 0x40FFFF mask and forces
    // CBRS_BOTTOM. OnPaint later tests bits 0x100 to 0x800 of this value to draw the bar's edge
    // lines.
    m_dwBarStyle = (dwStyle & 0x40FFFF) | CBRS_BOTTOM;
    m_clrBack = SysCtrlGetColor(85);
    // When the system control has no font, a 12-pixel fallback is built into m_fontFallback; as a
    // member it lives as long as the bar, so m_pFont stays valid.
    m_pFont = SysCtrlGetFont(24);
    if (!m_pFont) {
        LOGFONT lf{};
        lf.lfHeight = -12;
        std::strcpy(lf.lfFaceName, "宋体");
        m_fontFallback.CreateFontIndirect(&lf);
        m_pFont = &m_fontFallback;
    }
    SetBackgroundColor(m_clrBack);
    // The alignment bits are stripped from the window's own style; the bar's placement is carried
    // by m_dwBarStyle instead.
    if (!CWnd::Create(nullptr, nullptr, (dwStyle & ~CBRS_ALIGN_ANY) | WS_CHILD | WS_VISIBLE, CRect(), pParent, nID))
        return FALSE;
    // The frame lays itself out again so that the height from CalcFixedLayout takes effect at
    // once.
    if (auto* f = GetParentFrame())
        f->RecalcLayout();
    return TRUE;
}

int CNewStatusBar::MeasureText(const char* text) const
{
    // Measures with the same font that OnPaint selects, so measured widths match the drawn text; a
    // null text measures as empty, width 0.
    CClientDC dc(const_cast<CNewStatusBar*>(this));
    if (m_pFont)
        dc.SelectObject(m_pFont);
    return dc.GetTextExtent(text ? text : "").cx;
}

BOOL CNewStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_aPanes.clear();
    BOOL ok = TRUE;
    // 1024 pixels is used when there is no primary screen to ask.
    int cxScreen = 1024;
    if (QScreen* s = QGuiApplication::primaryScreen())
        cxScreen = s->geometry().width();
    for (int i = 0; ids && i < count; ++i) {
        // New panes start dirty (nFlags 1) with width 0 and no text.
        Pane p{ids[i], 0, 0, 1, CString()};
        if (ids[i] != 0) {
            const char* text = StatusPaneString(ids[i]);
            // A pane whose id has no sample text is still added, with empty text and width 0; only
            // the return value shows the failure.
            if (!*text)
                ok = FALSE;
            p.strText = text;
            p.cxText = MeasureText(text);
        } else {
            // An id-0 pane is a spacer a quarter of the screen wide (a 1920-pixel screen gives
            // 480). A spacer in first place also loses its border and stretches, so Layout gives
            // it all the free width.
            p.cxText = cxScreen / 4;
            if (i == 0)
                p.nStyle = SBPS_NOBORDERS | SBPS_STRETCHED;
        }
        m_aPanes.push_back(p);
    }
    Invalidate();
    return ok;
}

BOOL CNewStatusBar::SetPaneText(int index, const char* text, BOOL bUpdate)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    Pane& p = m_aPanes[static_cast<std::size_t>(index)];
    // Records whether pane 0 now holds exactly one character; this runs before the early return,
    // so it is updated even when the text is unchanged.
    if (index == 0)
        m_bSingleChar = text && std::strlen(text) == 1;
    // Returns early only when the text is the same and the pane is not dirty; a pane still waiting
    // for a paint is marked and invalidated again.
    if (p.strText == (text ? text : "") && !(p.nFlags & 1))
        return TRUE;
    p.strText = text ? text : "";
    p.nFlags |= 1;
    // With bUpdate FALSE the caller invalidates itself; ShowQuotes uses this to gather several
    // panes into one paint.
    if (bUpdate) {
        CRect rc;
        GetItemRect(index, &rc);
        InvalidateRect(&rc);
    }
    return TRUE;
}

CString CNewStatusBar::GetPaneText(int index) const
{
    // An index out of range gives an empty string rather than failing.
    if (index < 0 || index >= GetCount())
        return CString();
    return m_aPanes[static_cast<std::size_t>(index)].strText;
}

void CNewStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    Pane& p = m_aPanes[static_cast<std::size_t>(index)];
    p.nID = id;
    p.nStyle = style;
    // The width is stored as the text width; Layout still adds 4 pixels of padding to it.
    p.cxText = width;
    p.nFlags |= 1;
    Invalidate();
}

void CNewStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    // An index out of range zeroes every output, so callers always get defined values.
    if (index < 0 || index >= GetCount()) {
        id = 0;
        style = 0;
        width = 0;
        return;
    }
    const Pane& p = m_aPanes[static_cast<std::size_t>(index)];
    id = p.nID;
    style = p.nStyle;
    width = p.cxText;
}

UINT CNewStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_aPanes[static_cast<std::size_t>(index)].nStyle : 0;
}

void CNewStatusBar::SetPaneStyle(int index, UINT style)
{
    if (index < 0 || index >= GetCount())
        return;
    m_aPanes[static_cast<std::size_t>(index)].nStyle = style;
    m_aPanes[static_cast<std::size_t>(index)].nFlags |= 1;
    Invalidate();
}

UINT CNewStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_aPanes[static_cast<std::size_t>(index)].nID : 0;
}

// Returns the first pane with the id, so CommandToIndex(0) finds the first spacer; -1 when there
// is none.
int CNewStatusBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_aPanes[static_cast<std::size_t>(i)].nID == id)
            return i;
    return -1;
}

void CNewStatusBar::Layout(int cx, int cy, std::vector<CRect>& out) const
{
    out.clear();
    // Free width is the room between the borders minus each pane's width plus 4 plus the gap, with
    // one gap added back because the last pane has none after it. With cx 400, no borders, gap 2
    // and panes of 100 and 50: free = 402 - 106 - 56 = 240.
    const int left = m_cxLeftBorder, right = cx - m_cxRightBorder;
    int free = (right - left) + m_cxGap;
    for (const Pane& p : m_aPanes)
        free -= p.cxText + 4 + m_cxGap;
    bool stretched = false;
    int x = left;
    for (const Pane& p : m_aPanes) {
        int w = p.cxText + 4;
        // Only the first stretched pane takes the free width, and only when it is positive; in the
        // example it grows from 104 to 344 and the next pane starts at 346. When free is negative
        // no pane shrinks, so the panes run past the right edge.
        if (!stretched && (p.nStyle & SBPS_STRETCHED) && free > 0) {
            w += free;
            stretched = true;
        }
        // Every rectangle spans the height between the top border (2 by default) and the bottom
        // border.
        out.emplace_back(x, m_cyTopBorder, x + w, cy - m_cyBottomBorder);
        x += w + m_cxGap;
    }
}

void CNewStatusBar::GetItemRect(int index, LPRECT rect) const
{
    CRect rc;
    // Lays out all panes again from the current client size on each call, so a rectangle is always
    // up to date with the latest widths.
    GetClientRect(&rc);
    std::vector<CRect> all;
    Layout(rc.Width(), rc.Height(), all);
    // An index out of range yields an empty rectangle, which InvalidateRect and PtInRect treat as
    // covering nothing.
    if (index >= 0 && index < static_cast<int>(all.size()))
        *rect = all[static_cast<std::size_t>(index)];
    else
        *rect = CRect();
}

int CNewStatusBar::HitPane(CPoint pt) const
{
    // Returns the first pane whose rectangle holds the point; a point in a gap between panes gives
    // -1.
    for (int i = 0; i < GetCount(); ++i) {
        CRect rc;
        GetItemRect(i, &rc);
        if (rc.PtInRect(pt))
            return i;
    }
    return -1;
}

CSize CNewStatusBar::CalcFixedLayout(BOOL, BOOL)
{
    // The height is the font's text height plus 8, and never less than the minimum set by
    // SB_SETMINHEIGHT; it is 20 when there is no font. The width 32767 lets the frame give the bar
    // its full width.
    int h = 20;
    if (m_pFont) {
        CClientDC dc(this);
        dc.SelectObject(m_pFont);
        h = dc.GetTextExtent("8:").cy + 8;
    }
    return CSize(32767, std::max(h, m_nMinHeight));
}

void CNewStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget)
{
    if (!pTarget)
        return;
    for (int i = 0; i < GetCount(); ++i) {
        Pane& p = m_aPanes[static_cast<std::size_t>(i)];
        // Panes with id 0 are spacers and never take part in command updates.
        if (!p.nID)
            continue;
        CCmdUI ui;
        ui.m_nID = p.nID;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pOther = this;
        pTarget->OnUpdateCmdUI(&ui);
        // A pane the frame does not handle keeps its style and text.
        if (!ui.m_bHandled)
            continue;
        UINT style = p.nStyle;
        // Disabled panes turn grey. A check of -1 leaves the raised look alone, 1 raises the pane
        // and 0 flattens it.
        style = ui.m_bEnabled ? style & ~SBPS_GRAYED : style | SBPS_GRAYED;
        if (ui.m_nCheck >= 0)
            style = ui.m_nCheck ? style | SBPS_POPOUT : style & ~SBPS_POPOUT;
        // SetPaneStyle runs only on a real change, so an idle update that changes nothing does not
        // repaint the bar.
        if (style != p.nStyle)
            SetPaneStyle(i, style);
        if (ui.m_bTextSet)
            SetPaneText(i, ui.m_strText.c_str());
    }
}

LRESULT CNewStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Stores the new minimum height and has the frame lay out again so that CalcFixedLayout is
    // asked for the new height.
    case SB_SETMINHEIGHT:
        m_nMinHeight = static_cast<int>(wParam);
        if (auto* f = GetParentFrame())
            f->RecalcLayout();
        return TRUE;
    case WM_SETTEXT: {
        // Window text goes to the first id-0 pane; when there is no such pane the text is dropped,
        // but TRUE is still returned.
        int i = CommandToIndex(0);
        if (i >= 0)
            SetPaneText(i, reinterpret_cast<const char*>(lParam));
        return TRUE;
    }
    default:
        break;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}

void CNewStatusBar::SetTradeLamp(bool on)
{
    const BYTE v = on ? 1 : 0;
    // An unchanged state causes no repaint.
    if (m_bTradeLamp == v)
        return;
    m_bTradeLamp = v;
    const int i = CommandToIndex(ID_PANE_COMMTRADE);
    // The state is stored even before the window exists or when there is no trading pane; only the
    // repaint is skipped.
    if (i < 0 || !GetSafeHwnd())
        return;
    CRect rc;
    GetItemRect(i, &rc);
    InvalidateRect(&rc);
}

void CNewStatusBar::DrawPaneIcon(CDC* pDC, const Pane& p, CRect rc)
{
    // the icon name: "COMMHQ", "COMMHQD", "COMMTRADE", "COMMTRADED", "COMMTRADEN"
    CString name = p.strText;
    name.MakeUpper();
    if (!(p.nStyle & SBPS_POPOUT))
        name += (p.strText == "CommTrade" && !m_bTradeLamp) ? "N" : "D";
    // drawn as a small lamp with a label: green when linked, grey when not
    bool on = p.nStyle & SBPS_POPOUT;
    // The trading pane's lamp follows SetTradeLamp rather than its raised style.
    if (p.strText == "CommTrade")
        on = m_bTradeLamp != 0;
    // The lamp is a 10-by-10 square, 2 pixels from the left edge and centred vertically.
    CRect lamp(rc.left + 2, rc.top + (rc.Height() - 10) / 2, rc.left + 12, rc.top + (rc.Height() - 10) / 2 + 10);
    pDC->FillSolidRect(&lamp, on ? RGB(0, 200, 0) : RGB(110, 110, 110));
    CRect tr(lamp.right + 3, rc.top, rc.right, rc.bottom);
    pDC->SetTextColor(SysCtrlGetColor(32));
    // The CommHq pane gets one fixed label and every other icon pane gets the other.
    pDC->DrawText(p.strText == "CommHq" ? "行情" : "交易", -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void CNewStatusBar::DrawPaneText(CDC* pDC, const Pane& p, CRect rc)
{
    // Grey panes use the system's grey text colour; the others use system control colour 32.
    pDC->SetTextColor((p.nStyle & SBPS_GRAYED) ? GetSysColor(COLOR_GRAYTEXT) : SysCtrlGetColor(32));
    pDC->DrawText(p.strText, &rc, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void CNewStatusBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // colour 85 may have changed in the colour dialog since the last paint
    m_clrBack = SysCtrlGetColor(85);
    dc.FillSolidRect(&client, m_clrBack);
    if (m_pFont)
        dc.SelectObject(m_pFont);
    dc.SetBkMode(TRANSPARENT);
    std::vector<CRect> rects;
    Layout(client.Width(), client.Height(), rects);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Layout makes one rectangle per pane, in pane order, so rects[i] belongs to m_aPanes[i].
    for (std::size_t i = 0; i < m_aPanes.size(); ++i) {
        Pane& p = m_aPanes[i];
        CRect rc = rects[i];
        const bool popout = p.nStyle & SBPS_POPOUT;
        // A raised pane always gets a border, even one with SBPS_NOBORDERS. Swapping the light and
        // shadow sides makes it look raised instead of sunken.
        if (!(p.nStyle & SBPS_NOBORDERS) || popout) {
            const COLORREF tl = popout ? light : shadow, br = popout ? shadow : light;
            dc.FillSolidRect(rc.left, rc.top, rc.Width(), 1, tl);
            dc.FillSolidRect(rc.left, rc.top, 1, rc.Height(), tl);
            dc.FillSolidRect(rc.left, rc.bottom - 1, rc.Width(), 1, br);
            dc.FillSolidRect(rc.right - 1, rc.top, 1, rc.Height(), br);
        }
        CRect tr = rc;
        // SBPS_FILL panes refill their inside with the background, 1 pixel in from the border,
        // before drawing.
        if (p.nStyle & SBPS_FILL) {
            CRect in = rc;
            in.DeflateRect(1, 1);
            dc.FillSolidRect(&in, m_clrBack);
            tr.DeflateRect(2, 0);
        } else {
            tr.DeflateRect(2, 1);
        }
        if (p.nStyle & SBPS_ICON)
            DrawPaneIcon(&dc, p, tr);
        else
            DrawPaneText(&dc, p, tr);
        // Clears the dirty bit so that a later SetPaneText with the same text can return without
        // repainting.
        p.nFlags &= ~1u;
    }
    const COLORREF edge = CachedEdgeColor();
    // Style bits 0x100, 0x200, 0x400 and 0x800 of m_dwBarStyle draw a 1-pixel edge on the left,
    // top, right and bottom sides.
    if (m_dwBarStyle & 0x100)
        dc.FillSolidRect(0, 0, 1, client.Height(), edge);
    if (m_dwBarStyle & 0x200)
        dc.FillSolidRect(0, 0, client.Width(), 1, edge);
    if (m_dwBarStyle & 0x400)
        dc.FillSolidRect(client.right - 1, 0, 1, client.Height(), edge);
    if (m_dwBarStyle & 0x800)
        dc.FillSolidRect(0, client.bottom - 1, client.Width(), 1, edge);
}

void CNewStatusBar::OnLButtonDown(UINT, CPoint pt)
{
    int i = HitPane(pt);
    if (i < 0)
        return;
    if (CWnd* f = GetParentFrame())
        f->SendMessage(WM_COMMAND, GetItemID(i), 0);
}

void CNewStatusBar::OnRButtonDown(UINT, CPoint pt)
{
    int i = HitPane(pt);
    if (i < 0)
        return;
    // A right click asks the frame for the pane's menu, with the pane's id in lParam.
    if (CWnd* f = GetParentFrame())
        f->SendMessage(WM_STARTUP_STEP, STEP_STATUS_MENU, static_cast<LPARAM>(GetItemID(i)));
}

// The plain bar ignores double clicks; CInfoStatusBar overrides this.
void CNewStatusBar::OnLButtonDblClk(UINT, CPoint) {}

// ---- CInfoStatusBar

CInfoStatusBar::CInfoStatusBar(StatusQuoteSet& quotes, CMarketData& market)
    : m_quotes(quotes), m_market(market), m_pPacer(std::make_unique<CPushPacer>(*this))
{}

CInfoStatusBar::~CInfoStatusBar() = default;

BOOL CInfoStatusBar::Create(CWnd* pParent, DWORD dwStyle, UINT nID)
{
    if (!CNewStatusBar::Create(pParent, dwStyle, nID))
        return FALSE;
    // The timer can start only once the window exists; every 1000 ms OnTimer calls Tick.
    SetTimer(STATUS_CLOCK_TIMER, 1000);
    return TRUE;
}

// Turns the base class result into exactly 0 or 1.
BOOL CInfoStatusBar::SetIndicators(const UINT* ids, int count) { return CNewStatusBar::SetIndicators(ids, count) != 0; }

int CInfoStatusBar::QuoteShare(int width) const
{
    int rest = 0;
    // Adds up the room used by every pane from index 3 on: its width, 4 pixels of padding and a
    // gap.
    for (std::size_t i = 3; i < m_aPanes.size(); ++i)
        rest += m_aPanes[i].cxText + 4 + m_cxGap;
    // Takes that sum, three gaps and three paddings (12) from the width, then splits the rest
    // three ways. With width 800, gap 2, no right border and three further panes 50 wide: rest =
    // 168, and (2 + 800 - 168 - 18) / 3 = 205.
    return (m_cxGap - m_cxRightBorder + width - rest - (3 * m_cxGap + 12)) / 3;
}

LRESULT CInfoStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Needs at least three panes. A width of 10 or less, as when the frame is minimised, leaves
    // the widths unchanged.
    if (message == WM_SIZE && GetCount() >= 3) {
        int cx = LOWORD(lParam);
        if (cx > 10) {
            int share = QuoteShare(cx);
            for (int i = 0; i < 3; ++i) {
                Pane& p = m_aPanes[static_cast<std::size_t>(i)];
                // Overwrites the widths of panes 0 to 2, including a spacer's quarter-screen width
                // if one is among them.
                p.cxText = share;
            }
            Invalidate();
        }
    }
    return CNewStatusBar::WindowProc(message, wParam, lParam);
}

void CInfoStatusBar::Tick()
{
    std::time_t now = ClockNow();
    std::tm tmv{};
    localtime_r(&now, &tmv);
    char buf[16];
    // Fills the clock pane with the local time as HH:MM:SS. SetPaneText invalidates the pane each
    // second because the text changes.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    int i = CommandToIndex(ID_PANE_CLOCK);
    if (i >= 0)
        SetPaneText(i, buf);
}

void CInfoStatusBar::OnTimer(UINT_PTR id)
{
    if (id == STATUS_CLOCK_TIMER)
        Tick();
}

void CInfoStatusBar::OnLButtonDblClk(UINT, CPoint pt)
{
    int i = HitPane(pt);
    if (i < 0)
        return;
    if (CWnd* f = GetParentFrame())
        f->SendMessage(WM_STARTUP_STEP, STEP_STATUS_LINK, static_cast<LPARAM>(GetItemID(i)));
}

void CInfoStatusBar::ShowQuotes()
{
    // the changed panes of one push go to the pacer together: one paint for the push
    CRect changed[3];
    int n = 0;
    for (UINT id = ID_PANE_QUOTE1; id <= ID_PANE_QUOTE3; ++id) {
        const int i = CommandToIndex(id);
        // Only quote panes in the first three places are shown; that bound also keeps changed[]
        // within its three slots.
        if (i < 0 || i > 2)
            continue;
        const CString before = GetPaneText(i);
        // The text is compared before and after formatting, so a push that leaves a pane unchanged
        // causes no repaint; rectangles are read after formatting.
        if (FormatQuotePane(id, i) && GetPaneText(i) != before)
            GetItemRect(i, &changed[n++]);
    }
    if (n > 0 && GetSafeHwnd())
        m_pPacer->Redraw(changed, n);
}

int CInfoStatusBar::FormatQuotePane(UINT paneId, int index)
{
    if (CommandToIndex(paneId) < 0)
        return 0;
    std::string text;
    // Entry k is the pane id's offset from ID_PANE_QUOTE1, so the three quote ids give entries 0
    // to 2.
    if (!FormatStatusQuoteText(m_quotes, m_market.Views(), static_cast<int>(paneId) - static_cast<int>(ID_PANE_QUOTE1),
                               text))
        return 0;
    // Returns TRUE from SetPaneText when the index is in range. The pane is only marked dirty, not
    // invalidated; ShowQuotes does that through the pacer.
    return SetPaneText(index, text.c_str(), FALSE);
}

void CInfoStatusBar::DrawPaneText(CDC* pDC, const Pane& p, CRect rc)
{
    // A text whose first byte is below 7 is a token-coded quote text; an empty text counts as 7
    // and is drawn as plain text.
    const unsigned char first = p.strText.IsEmpty() ? 7 : static_cast<unsigned char>(p.strText[0]);
    if (first >= 7) {
        pDC->SetTextColor((p.nStyle & SBPS_GRAYED) ? GetSysColor(COLOR_GRAYTEXT) : SysCtrlGetColor(32));
        pDC->DrawText(p.strText, &rc, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        return;
    }
    DrawQuotePane(pDC, rc, p.strText);
}

void CInfoStatusBar::DrawQuotePane(CDC* pDC, CRect rc, const CString& text)
{
    std::vector<QuoteToken> tokens;
    // Nothing is drawn when the text cannot be split into tokens.
    if (!SplitStatusQuoteText(m_quotes, text.c_str(), tokens))
        return;
    const UINT fmt = DT_SINGLELINE | DT_VCENTER;
    int left = rc.left, prevWidth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const QuoteToken& t = tokens[i];
        const int width = pDC->GetTextExtent(t.strText.c_str(), static_cast<int>(t.strText.size())).cx;
        const int slash = t.bSlashBefore ? pDC->GetTextExtent("/", 1).cx : 0;
        // Works out where the token would start before drawing it: just after the previous token
        // and a slash, or after a 5-pixel gap. With left 10, previous width 40 and no slash, it
        // starts at 55; a 30-pixel token then ends at 85, which breaks the loop if rc.right is 80.
        // The first token is always drawn, even if it is clipped.
        const int at = i == 0 ? left : left + prevWidth + (t.bSlashBefore ? slash : 5);
        // a figure the pane has no room for is left out whole, with those after it, as in the lists
        if (i > 0 && at + width > rc.right)
            break;
        if (i > 0) {
            if (t.bSlashBefore) {
                left += prevWidth;
                CRect r(left, rc.top, rc.right, rc.bottom);
                // Slashes between tokens are drawn in system control colour 8; each token uses its
                // own colour id.
                pDC->SetTextColor(SysCtrlGetColor(8));
                pDC->DrawText("/", 1, &r, fmt);
                left += slash;
            } else {
                left += prevWidth + 5;
            }
        }
        CRect r(left, rc.top, rc.right, rc.bottom);
        pDC->SetTextColor(SysCtrlGetColor(t.nColorId));
        pDC->DrawText(t.strText.c_str(), static_cast<int>(t.strText.size()), &r, fmt);
        // The next token's place is measured from this token's width, not from where its text ends
        // on screen.
        prevWidth = width;
    }
}
