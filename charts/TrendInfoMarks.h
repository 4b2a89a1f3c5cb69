// The day's information marks of a stock-exchange security's intraday trend, as the stock and index
// composites show them: the 0x0B30 answer's 80-byte records (the second i32 the time hhmmss, the text
// from byte 8), their icons along the top of the price plot, the tip where the mouse rests on one and
// the list of the day's marks on a double click.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <string>
#include <vector>

class CChartPanelBase;
class CDC;
class CWnd;
struct SecurityTableViews;

class CTrendInfoMarks {
public:
    // An answer for the security key7: true when taken (bit 0 of its type set: the records replace
    // the marks, else they are added); false for another security or a count past the answer's end.
    bool OnAnswer(const BYTE* p, std::size_t len, const BYTE* key7);
    void Clear();
    int Count() const { return static_cast<int>(m_aMarks.size() / kRecordSize); }

    // the mark (0-based) whose icon lies under the point in the price plot's top band, -1 none
    int At(const CChartPanelBase& price, const SecurityTableViews& views, BYTE market, int x, int y) const;
    // the mark tip under the point ("hh:mm text", GBK), empty when none
    std::string TipAt(const CChartPanelBase& price, const SecurityTableViews& views, BYTE market, int x, int y) const;
    // the mark under the point in the page views' tip window (caption "hh:mm ", the mark's text), the tip
    // taken away when the mouse leaves the marks; true when one shows
    bool ShowTip(const CChartPanelBase& price, const SecurityTableViews& views, BYTE market, int x, int y, CWnd* pView);
    // a double click while a mark's tip shows: the day's marks of key7 listed in the information viewer
    // (list kind 32)
    bool ShowList(const BYTE* key7, CWnd* pView);
    // the icons centred on their minutes, where the mouse finds them
    void Draw(CDC* pDC, const CChartPanelBase& price, const SecurityTableViews& views, BYTE market) const;

    static constexpr std::size_t kRecordSize = 80;
    static constexpr int kHalfWidth = 6; // an icon reaches this far either side of its minute

private:
    int MinuteX(const CChartPanelBase& price, const SecurityTableViews& views, BYTE market, std::size_t at) const;
    std::vector<BYTE> m_aMarks;
    int m_nTipMark = -1; // the mark whose tip shows
};
