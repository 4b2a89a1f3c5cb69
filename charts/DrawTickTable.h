// The tick-by-tick deal list: the day's last ticks from the stock analysis answers (0x0401, 0x0403) or
// a contract's minute answer tail (0x8913), then one row per new deal from the quote pushes; 40 rows
// at most, the newest at the bottom.
#pragma once
#include "charts/core/TrendCore.h"
#include "pages/DrawObj.h"

#include <string>
#include <vector>

// what a futures deal was from its side, volume and open-interest change ("双开", "多平", ...)
std::string DealKindText(char side, std::int32_t volume, std::int32_t oiChange, bool longForm);

class CDrawTickTable : public CDrawObj {
public:
    static constexpr int kMaxRows = 40;
    struct Row {
        TICKRECORD rec{};
        std::string strTime, strPrice, strVolume, strOi, strKind, strOpen, strClose;
    };
    explicit CDrawTickTable(const CRect& rect) : CDrawObj(rect) {}

    void SetRows(const BYTE* keys, int count, CBasePageView* pView) override;
    void OnCommData(LPARAM lParam, CBasePageView* pView) override;
    void OnQuoteUpdate(CBasePageView* pView, SecurityTableViews& views) override;
    void Draw(CDC* pDC, const CRect& clip) override;
    // a click: a stock's page switches between trend and ticks (ID_TOGGLE_MINI_TREND), a contract's list
    // shows the open/close pair or the open-interest change
    int HitTest(int x, int y, CBasePageView* pView, int flags) override;

    void SetRequestSerial(WORD serial) { m_wRequestSerial = serial; }
    // the ticks of an answer (false, nothing changed, for a malformed one or another serial)
    bool OnAnswer(const BYTE* p, std::size_t len, CBasePageView* pView);
    const std::vector<Row>& Rows() const { return m_aRows; }
    // the rows that fit under the header line, the newest at the bottom
    int VisibleRows() const;
    // the window a click reaches on a page that is no panel page (the technical pages)
    CWnd* m_pHost = nullptr;
    bool ShowsOpenClose() const { return !m_bOiColumn; }

private:
    void Append(const TICKRECORD& t);
    // the volume dealt since the last quote from its day total (deal: the quote's own deal volume, for
    // a list that knows no total yet); a new trading day's total starts the list again
    std::int32_t Dealt(std::int32_t cum, std::int32_t deal);
    struct RecordState {
        std::int32_t nTotal = -1; // the day total (-1: no record)
        std::int32_t nTime = 0;   // contracts: the time of the last deal
        DWORD dwDayOffset = 0;    // contracts: how long before midnight the trading day starts
    };
    RecordState RecordNow() const;
    bool IsStock() const { return m_abKey[0] < 48; }

    BYTE m_abKey[7] = {};
    bool m_bHasKey = false;
    int m_nDivisor = 1000;
    std::int16_t m_nDecimals = 2;
    BYTE m_byKind = 0;
    int m_nScale = 100;
    int m_nTradingDate = 0; // contracts: the trading day the answer's rows belong to
    DWORD m_dwDayOffset = 0;
    bool m_bOiColumn = true;
    std::int32_t m_nLastCum = -1; // the day total the next quote's deals count from (-1: none known)
    WORD m_wStamp = 0;
    WORD m_wRequestSerial = 0;
    std::vector<Row> m_aRows;
};
