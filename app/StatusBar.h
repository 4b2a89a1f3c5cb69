// The frame's bottom bar: CNewStatusBar paints its panes itself in the program's colours and
// font, can show an icon instead of a text, and reports clicks to the frame; CInfoStatusBar adds
// the clock, shares the free width among the first three panes and shows there the quotes of the
// three watched securities, painted on the display's frame as the lists paint their pushes.
#pragma once
#include "platform/core/Resource.h"
#include "platform/ui/AppFrame.h"
#include "platform/ui/Gdi.h"

#include <memory>
#include <vector>

class CMarketData;
class CPushPacer;
struct StatusQuoteSet;

// pane style bits
constexpr UINT SBPS_FILL = 0x00001000;
constexpr UINT SBPS_ICON = 0x00002000;
constexpr UINT SBPS_GRAYED = 0x04000000;
constexpr UINT SBPS_STRETCHED = 0x08000000;

// the string-table text of a pane id ("" when there is none)
const char* StatusPaneString(UINT id);

class CNewStatusBar : public CControlBar {
public:
    CNewStatusBar();
    ~CNewStatusBar() override;

    virtual BOOL Create(CWnd* pParent, DWORD dwStyle, UINT nID);
    virtual BOOL SetIndicators(const UINT* ids, int count);
    BOOL SetPaneText(int index, const char* text, BOOL bUpdate = TRUE);
    CString GetPaneText(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    // The trading lamp (the "CommTrade" icon: the trading side logged in): its pane is repainted the
    // moment the state changes.
    void SetTradeLamp(bool on);
    bool TradeLamp() const { return m_bTradeLamp != 0; }
    void GetItemRect(int index, LPRECT rect) const;
    int GetCount() const { return static_cast<int>(m_aPanes.size()); }
    bool SingleCharFlag() const { return m_bSingleChar != 0; }
    CFont* GetBarFont() const { return m_pFont; }

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // layout: the pane rectangles for a client width (exposed for tests)
    void Layout(int clientWidth, int clientHeight, std::vector<CRect>& out) const;
    int m_cxGap = 2;
    int m_cxLeftBorder = 0, m_cxRightBorder = 0, m_cyTopBorder = 2, m_cyBottomBorder = 0;

protected:
    struct Pane {
        UINT nID;
        int cxText;
        UINT nStyle;
        UINT nFlags;
        CString strText;
    };
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    int HitPane(CPoint pt) const;
    virtual void DrawPaneText(CDC* pDC, const Pane& pane, CRect rc);
    void DrawPaneIcon(CDC* pDC, const Pane& pane, CRect rc);
    int MeasureText(const char* text) const;

    std::vector<Pane> m_aPanes;
    COLORREF m_clrBack = 0;
    BYTE m_bSingleChar = 0;
    BYTE m_bTradeLamp = 0;
    CFont* m_pFont = nullptr;
    CFont m_fontFallback;
    int m_nMinHeight = 0;
};

class CInfoStatusBar : public CNewStatusBar {
public:
    // shows the entries of the quote set, read from the tables of the service; both outlive the bar
    CInfoStatusBar(StatusQuoteSet& quotes, CMarketData& market);
    ~CInfoStatusBar() override;
    BOOL Create(CWnd* pParent, DWORD dwStyle, UINT nID) override;
    BOOL SetIndicators(const UINT* ids, int count) override;
    // the three quote panes' texts read again from the tables (after a push, a new binding); the panes
    // whose text changed are painted at most once a display frame, as a list's pushes are
    void ShowQuotes();
    // quote text of entry k into its pane (not painted); 0 when nothing was shown
    int FormatQuotePane(UINT paneId, int index);
    // the equal share of the free width that the first three panes get
    int QuoteShare(int width) const;
    void Tick();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void DrawPaneText(CDC* pDC, const Pane& pane, CRect rc) override;
    void DrawQuotePane(CDC* pDC, CRect rc, const CString& text);

private:
    StatusQuoteSet& m_quotes;
    CMarketData& m_market;
    std::unique_ptr<CPushPacer> m_pPacer; // paces the quote panes' paints
};
