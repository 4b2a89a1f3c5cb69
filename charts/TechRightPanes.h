// The right-hand column of a technical page beside its chart: the security's name header (name, then
// its code or a contract's short name with the relative mark), its quote in label and value pairs (the
// bid and ask levels, last, change, volume ...; the set by the kind of security), and below them the
// latest deals, appended from the quote pushes (a contract's trend answer brings the day's last deals).
#pragma once
#include "charts/core/TrendCore.h"
#include "platform/ui/DC.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

class CTechRightPanes {
public:
    // one label and value pair of the quote pane: a field id of the real-time record (pages/core/FieldValues.h)
    struct Entry {
        WORD wField;
        const char* szLabel;
        BYTE byAttr; // unit flags when the column catalogue has no column of the field
    };
    // the pairs of a security, left column first: stocks 38, contracts 22, contracts without a book 8
    static const std::vector<Entry>& EntriesFor(const BYTE* key7);
    // the column's width by market class
    static int ColumnWidth(const BYTE* key7);

    // the security shown (9-byte key) and the relative mark of its title (" 主力" ...); the deals start
    // again
    void SetSecurity(const BYTE* key9, const std::string& relativeMark = {});
    // the panes inside rc: name header and quote pane at their heights, the deals below
    void Layout(const CRect& rc, CDC* dc = nullptr);
    void Draw(CDC* dc, const CRect& clip);
    // a push: true when the security's record carries a new deal (appended) or new values
    bool OnQuoteUpdate();
    // a contract's one-minute answer with the day's last deals behind its bars
    void TakeTicks(const std::vector<TICKRECORD>& ticks);

    // what the panes show now (for the reader of a test as for the drawing)
    std::array<std::string, 2> NameLines() const;
    struct Cell {
        std::string strLabel, strValue;
        char chMark = 0; // '+', '-' or other: the value's colour against the reference
    };
    std::vector<Cell> QuoteCells() const;
    struct Deal {
        std::string strTime, strPrice, strVolume;
        char chMark = 0, chSide = ' ';
    };
    const std::deque<Deal>& Deals() const { return m_aDeals; }

    CRect m_rcAll, m_rcName, m_rcQuote, m_rcDeals;
    static constexpr std::size_t kMaxDeals = 40;

private:
    void AddDeal(Deal d);
    std::array<BYTE, 10> m_key{};
    std::string m_strMark;
    WORD m_wLastStamp = 0;
    DWORD m_dwLastVolume = 0;
    bool m_bSeen = false;
    std::deque<Deal> m_aDeals;
    int m_nLine = 18; // one line of the panes
};
