// Stop-and-reverse series over bar records, used by the formula function SAR.
#pragma once

#include "formula/BarRecord.h"

#include <climits>
#include <cstdint>
#include <vector>

class CSarIndicator {
public:
    enum : std::uint8_t { STATE_FALLING = 0, STATE_RISING = 1, STATE_NONE = 16 };

    void SetParams(float fStep, int nPeriod, float fLimit);
    // Computes bars [begin, end). A begin other than the end of the previous run (the trend state
    // belongs to that bar) restarts from bar 0, so stale state never carries into old bars.
    void Calculate(const BARRECORD* pBars, int nBegin, int nEnd);

    int Count() const { return m_nCount; }
    void ResetCount(int n)
    {
        if (n < m_nCount)
            m_nCount = n < 0 ? 0 : n;
    }
    float Value(int i) const { return i >= 0 && i < m_nCount ? m_aValues[i] : 3.402823466e+38F; }
    std::uint8_t State(int i) const { return i >= 0 && i < m_nCount ? m_aStates[i] : std::uint8_t(STATE_NONE); }
    float Step() const { return m_fStep; }
    int Period() const { return m_nPeriod; }
    float Limit() const { return m_fLimit; }

private:
    int m_nCount = 0;
    int m_nStateEnd = 0; // bar after the last one the trend state below belongs to
    float m_fAf = 0;
    std::uint8_t m_bRising = 0;
    std::int32_t m_nHighest = INT_MIN;
    std::int32_t m_nLowest = INT_MAX;
    float m_fStep = 0.02F;
    float m_fLimit = 0.2F;
    int m_nPeriod = 4;
    std::vector<std::uint8_t> m_aStates;
    std::vector<float> m_aValues;
};
