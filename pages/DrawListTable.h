// The right-hand quote column of a chart page: label and value pairs in two columns (bid and ask
// levels, last, change, volume, ...), the set chosen by the security's kind; its width is kept per
// market class in "FormWid.dat".
#pragma once
#include "pages/DrawObj.h"

#include <string>
#include <vector>

struct HeadRecordFile;

class CDrawListTable : public CDrawObj {
public:
    struct Entry {
        WORD wField;         // a field id of the report list's fields
        const char* szLabel; // null: no label
        bool bGroupEnd;
    };
    explicit CDrawListTable(const CRect& rect) : CDrawObj(rect) {}

    // the security (first key), its entry set, and the width its market class keeps
    void SetRows(const BYTE* keys, int count, CBasePageView* pView) override;
    void OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views) override;
    void Draw(CDC* pDC, const CRect& clip) override;
    // a bid or ask price cell: its entry index | 0x8000000 (what a double click would order at)
    int HitTest(int x, int y, CBasePageView* pView, int flags) override;
    // a double-clicked bid or ask price hands the security to the trade bar's ticket
    void OnCellDoubleClick(int code, CBasePageView* pView) override;
    // the width of the view's right-hand cell goes back into the class's record when it changed
    void OnViewDestroy(CBasePageView* pView) override;
    // the right-hand column's width as the page leaves it, kept for the security's class (50 or less is
    // no width a user chose)
    void KeepColumnWidth(int width);

    // the entry set of a kind byte (0 stocks, 2 futures, bit 0x04 spreads); the right-hand column
    // setting 2 ("突出买卖价") takes the short sets
    static const std::vector<Entry>& EntriesFor(BYTE kind, int rightSetting = 1);
    // two keys share a width when their markets are of one class
    static bool SameMarketClass(const BYTE* a, const BYTE* b);
    // the width of the key's class in 14-byte records {10-byte key, i32 width}, else the default
    static int WidthFor(const BYTE* key7, const std::vector<std::string>& records, int panelWidth);
    // stores the width for the key's class (a record appended when the class has none); true when changed
    static bool StoreWidth(const BYTE* key7, int width, std::vector<std::string>& records);

    int Width() const { return m_nWidth; }
    int Lines() const { return static_cast<int>(m_aEntries.size()) / 2; }
    // the value text of an entry (its mark first), and the entry of a field (-1 none)
    const std::string& ValueText(int entry) const { return m_aValues[static_cast<std::size_t>(entry)]; }
    // the text an entry shows, its mark taken off into *mark
    std::string ShownText(int entry, char* mark) const;
    int EntryOfField(WORD field, int from = 0) const;
    const std::vector<Entry>& Entries() const { return m_aEntries; }
    BYTE Kind() const { return m_byKind; }
    void Refresh(SecurityTableViews& views);

private:
    CRect LineRect(int line) const;
    BYTE m_abKey[7] = {};
    bool m_bHasKey = false;
    BYTE m_byKind = 0;
    int m_nWidth = 0;
    std::vector<Entry> m_aEntries;
    std::vector<std::string> m_aValues;
};
