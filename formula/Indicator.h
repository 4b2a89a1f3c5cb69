// Indicators of the K-line chart panels: the base every indicator derives from (parameters, one
// float per bar and line, the value range of the visible bars, the title line of one bar) and the
// built-in volume, MIKE and tower indicators. The chart panel draws them; nothing here paints.
#pragma once
#include "formula/BarRecord.h"

#include "platform/core/AppRuntime.h"
#include "platform/core/WinTypes.h"

#include <cfloat>
#include <functional>
#include <string>
#include <utility>
#include <vector>

constexpr float kNoValue = FLT_MAX; // a line has no value at this bar

// Where an indicator's colours come from (by colour id): the colour table of the chart that made
// it, handed over by the chart. An indicator given none draws every line black.
using IndicatorColorSource = std::function<COLORREF(int id)>;

// The settings file that holds indicator parameters: section = indicator name, key = period label,
// value "%d;" per parameter.
void SetIndicatorSettingsFile(const std::string& path);
const std::string& IndicatorSettingsFile();
// the list stored for an indicator and period; false when the entry is missing
bool ReadIndicatorParams(const std::string& name, const std::string& periodKey, std::vector<int>& out);
bool WriteIndicatorParams(const std::string& name, const std::string& periodKey, const std::vector<int>& values);

class CFormulaStore;
// What a parameter dialog gets from the chart region it edits for: the formula store its formula
// indicators come from, and a repaint of the region with the indicators' values as they are now
// (the dialogs' live preview).
struct IndicatorEditContext {
    CFormulaStore* pStore = nullptr;
    std::function<void()> fnPreview;
    bool bAverageLineOption = false; // the chart offers the intraday average-line switch
};

// One piece of an indicator's title line: text at x in the given colour.
struct TitleItem {
    std::string text;
    COLORREF color;
    int x;
};

// A title's or a cell's value with the given decimals; a value that rounds to zero shows no sign.
std::string FormatFixedValue(double value, int decimals);

class CTechAnalysisObj : public CObject {
    DECLARE_DYNCREATE(CTechAnalysisObj)
public:
    CTechAnalysisObj();
    ~CTechAnalysisObj() override;
    CTechAnalysisObj(const CTechAnalysisObj&) = delete;
    CTechAnalysisObj& operator=(const CTechAnalysisObj&) = delete;

    virtual void Free();
    virtual void LoadParams(const char* periodKey);
    // 1 after the user changed the parameters in the indicator's dialog; 0 without a dialog
    virtual int EditParams() { return 0; }
    virtual void SetBarCount(int n);
    // the value range of bars [begin, end); reset starts afresh, else the range widens
    virtual void CalcRange(const BARRECORD* bars, int begin, int end, int reset);
    virtual int MaxParam() const;
    virtual void Calc(const BARRECORD* bars, int begin, int end) {}
    // The title line for one bar from left: the name, then each named line's name and value
    // (values divided by divisor unless 0, with decimals digits); empty when bar is outside the lines.
    virtual std::vector<TitleItem> TitleItems(int bar, int divisor, int decimals, int left,
                                              const std::function<int(const std::string&)>& textWidth) const;

    void Init(const char* name, int nParams, int nLines, int nLevels);
    // The colours the lines take from here on (before Init, so that its lines take them).
    void SetColorSource(IndicatorColorSource colors) { m_fnColor = std::move(colors); }
    void GetMinMax(float* pMin, float* pMax) const
    {
        *pMin = m_fMin;
        *pMax = m_fMax;
    }
    float Line(int line, int bar) const;

    DWORD m_dwStyle = 0;
    int m_nLineCount = 0;
    char m_szName[39] = {};
    DWORD m_nId = 0;
    BYTE m_byMainStyle = 0; // 3: the indicator draws the prices itself
    BYTE m_bOwnScale = 0;
    BYTE m_byOption = 0;
    float m_aParamValues[6] = {};
    int m_nParamCount = 0;
    float m_fMax = -FLT_MAX;
    float m_fMin = FLT_MAX;
    char m_szPeriodKey[16] = {};
    char m_szLineNames[128] = {};
    std::vector<int> m_aParams;
    int m_nBarCount = 0;
    std::vector<std::vector<float>> m_aLines; // an empty line until the first SetBarCount
    std::vector<COLORREF> m_aColors;
    std::vector<float> m_aLevels;

protected:
    COLORREF IndicatorColor(int id) const { return m_fnColor ? m_fnColor(id) : 0; }
    void ResetRange()
    {
        m_fMax = -FLT_MAX;
        m_fMin = FLT_MAX;
    }
    bool ValidWindow(int begin, int end) const { return begin < end && begin >= 0 && end <= m_nBarCount; }

private:
    IndicatorColorSource m_fnColor;
};

// Volume bars with moving averages of volume ("VOL"), or the tick chart's volume ("VOLTICK").
class CTechAnalysisVolume : public CTechAnalysisObj {
    DECLARE_DYNCREATE(CTechAnalysisVolume)
public:
    void Init(BYTE option, BYTE tickMode);
    void LoadParams(const char* periodKey) override;
    // the range of the volumes themselves; the averages do not enter it
    void CalcRange(const BARRECORD* bars, int begin, int end, int reset) override;
    void Calc(const BARRECORD* bars, int begin, int end) override;
    BYTE m_bTickMode = 0;

private:
    void SetParamsFrom(const std::vector<int>& values, int n);
};

// The MIKE support and resistance levels ("MIKE2"): weak, medium and strong resistance, the
// three supports, and the close.
class CTechAnalysisMIKE : public CTechAnalysisObj {
    DECLARE_DYNCREATE(CTechAnalysisMIKE)
public:
    CTechAnalysisMIKE() : CTechAnalysisMIKE(nullptr) {}
    // its lines take their colours from the source at once
    explicit CTechAnalysisMIKE(IndicatorColorSource colors);
    void CalcRange(const BARRECORD*, int, int, int) override {}
    void Calc(const BARRECORD* bars, int begin, int end) override;
};

#pragma pack(push, 1)
struct TOWRECORD {
    std::int32_t nTop;
    std::int32_t nBottom;
    std::int32_t nRef; // reversal block: a price, the other end of the reference block; else a bar index
    BYTE byFlags;      // 1 rising, 2 extended on its own side, 0x80 reversal
};
static_assert(sizeof(TOWRECORD) == 13);
#pragma pack(pop)

// The tower chart that replaces the price bars ("Tow").
class CTechAnalysisTow : public CTechAnalysisObj {
    DECLARE_DYNCREATE(CTechAnalysisTow)
public:
    CTechAnalysisTow();
    void LoadParams(const char*) override {}
    void SetBarCount(int n) override;
    void CalcRange(const BARRECORD* bars, int begin, int end, int reset) override;
    int MaxParam() const override { return 20; }
    // a reference outside the bars stops the calculation there, with the message in m_strError
    void Calc(const BARRECORD* bars, int begin, int end) override;
    std::vector<TOWRECORD> m_aTow;
    std::string m_strError;
};
