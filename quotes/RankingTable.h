// One short list of the nine-list ranking page: the securities the station ranked first for its list
// bit, with their name, last price and the value the list ranks by, all taken live from the quote
// tables.
#pragma once
#include "pages/DrawTable.h"

class CRankingTable : public CDrawTable {
public:
    explicit CRankingTable(DWORD listBit);

    // the three columns of the list's bit, six rows
    void Setup(CBasePageView* pView);
    void OnCommData(LPARAM lParam, CBasePageView* pView) override;
    DWORD ListBit() const { return m_dwListBit; }
    // the serial of the page's request
    WORD m_wSerial = 0;

    static constexpr int kRows = 6;
    // the catalogue column a list bit's value is shown in
    static int ValueColumn(DWORD listBit);

private:
    DWORD m_dwListBit;
};
