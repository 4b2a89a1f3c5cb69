/*
 * Computes a stop-and-reverse series for bar records and caches one value and one trend state per
 * bar, with FLT_MAX and STATE_NONE marking bars that have no value. SetParams and Calculate share
 * m_nStateEnd: Calculate continues from where the last run stopped only when the caller's begin
 * equals that bar, and otherwise recomputes from bar 0. The af, trend flag and running extremes
 * carry the trend from one run into the next.
 */
#include "formula/BuiltinSar.h"

#include <cfloat>

// Changing any parameter zeroes m_nStateEnd, so the next Calculate that starts at a later bar is
// forced back to bar 0.
void CSarIndicator::SetParams(float fStep, int nPeriod, float fLimit)
{
    if (fStep != m_fStep || nPeriod != m_nPeriod || fLimit != m_fLimit)
        m_nCount = m_nStateEnd = 0; // other parameters: every bar is stale
    m_fStep = fStep;
    m_nPeriod = nPeriod;
    m_fLimit = fLimit;
}

void CSarIndicator::Calculate(const BARRECORD* pBars, int nBegin, int nEnd)
{
    if (!pBars || nBegin < 0 || nBegin >= nEnd)
        return;
    // Continuing needs the af, trend flag and extremes of bar nBegin-1, and only m_nStateEnd says
    // which bar they belong to; any other begin recomputes the whole series.
    if (nBegin != m_nStateEnd)
        nBegin = 0;
    // The arrays only grow, and new slots start as no-value until the loop writes them.
    if (static_cast<int>(m_aValues.size()) < nEnd) {
        m_aValues.resize(nEnd, FLT_MAX);
        m_aStates.resize(nEnd, STATE_NONE);
    }
    const int n = m_nPeriod;
    if (n < 1) {
        // a period below one bar has no opening window: no value anywhere
        for (int i = nBegin; i < nEnd; ++i) {
            m_aValues[i] = FLT_MAX;
            m_aStates[i] = STATE_NONE;
        }
        m_nCount = m_nStateEnd = nEnd;
        return;
    }
    if (nBegin == 0) {
        m_fAf = 0;
        m_nHighest = pBars[0].nHigh;
        m_nLowest = pBars[0].nLow;
    }
    for (int i = nBegin; i < nEnd; ++i) {
        const BARRECORD& b = pBars[i];
        if (i < n - 1) {
            if (b.nHigh > m_nHighest)
                m_nHighest = b.nHigh;
            if (b.nLow < m_nLowest)
                m_nLowest = b.nLow;
            m_aValues[i] = FLT_MAX;
            m_aStates[i] = STATE_NONE;
            continue;
        }
        if (i == n - 1) {
            if (b.nHigh > m_nHighest)
                m_nHighest = b.nHigh;
            if (b.nLow < m_nLowest)
                m_nLowest = b.nLow;
            // The 64-bit casts keep the subtraction of two int32 prices from overflowing. Example:
            // lowest 10, highest 20, last bar low 11 and high 15 gives 1 < 5, so the trend starts
            // falling.
            if (static_cast<std::int64_t>(b.nLow) - m_nLowest < static_cast<std::int64_t>(m_nHighest) - b.nHigh) {
                m_bRising = 0;
                // The opening value is the extreme of bars 0..n-1 opposite the trend, rescanned
                // from the bars themselves, and it also becomes the trend's tracked extreme.
                std::int32_t h = pBars[0].nHigh;
                for (int k = 1; k < n; ++k)
                    if (pBars[k].nHigh > h)
                        h = pBars[k].nHigh;
                m_nHighest = h;
                m_aStates[i] = STATE_FALLING;
                m_aValues[i] = static_cast<float>(h);
            } else {
                m_bRising = 1;
                std::int32_t l = pBars[0].nLow;
                for (int k = 1; k < n; ++k)
                    if (pBars[k].nLow < l)
                        l = pBars[k].nLow;
                m_nLowest = l;
                m_aStates[i] = STATE_RISING;
                m_aValues[i] = static_cast<float>(l);
            }
            continue;
        }
        // The first bar after the opening or after a reversal sets af to the step without adding
        // to it. Later bars add one step only when they make a new extreme in the trend's
        // direction and af is still below the limit.
        if (m_fAf == 0) {
            m_fAf = m_fStep;
        } else if (m_fAf < m_fLimit) {
            if ((!m_bRising && b.nLow < m_nLowest) || (m_bRising && b.nHigh > m_nHighest))
                m_fAf += m_fStep;
        }
        if (b.nHigh > m_nHighest)
            m_nHighest = b.nHigh;
        if (b.nLow < m_nLowest)
            m_nLowest = b.nLow;
        const float prev = m_aValues[i - 1];
        const BARRECORD& pb = pBars[i - 1];
        if (!m_bRising) {
            m_aStates[i] = STATE_FALLING;
            // The value moves a fraction af from the previous value toward the trend extreme.
            // Example: previous 100, lowest 90, af 0.02 gives 100 + 0.02 * (90 - 100) = 99.8.
            float v = prev + m_fAf * (static_cast<float>(m_nLowest) - prev);
            m_aValues[i] = v;
            if (v < static_cast<float>(b.nHigh) || v < static_cast<float>(pb.nHigh)) {
                // The bar reverses at the larger of its own high and the previous bar's high.
                m_aValues[i] = static_cast<float>(static_cast<float>(b.nHigh) <= v ? pb.nHigh : b.nHigh);
                // A reversal opens the next bar rising, at the old lowest, with af reset and
                // extremes taken from that bar. The loop then skips that bar. When the run ends
                // here, only the reversal value is written.
                if (i + 1 < nEnd) {
                    ++i;
                    m_bRising = 1;
                    m_fAf = 0;
                    m_aValues[i] = static_cast<float>(m_nLowest);
                    m_aStates[i] = STATE_RISING;
                    m_nHighest = pBars[i].nHigh;
                    m_nLowest = pBars[i].nLow;
                }
            }
        } else {
            m_aStates[i] = STATE_RISING;
            float v = prev + m_fAf * (static_cast<float>(m_nHighest) - prev);
            m_aValues[i] = v;
            if (static_cast<float>(b.nLow) < v || static_cast<float>(pb.nLow) < v) {
                m_aValues[i] = static_cast<float>(v <= static_cast<float>(b.nLow) ? pb.nLow : b.nLow);
                if (i + 1 < nEnd) {
                    ++i;
                    m_bRising = 0;
                    m_fAf = 0;
                    m_aValues[i] = static_cast<float>(m_nHighest);
                    m_aStates[i] = STATE_FALLING;
                    m_nHighest = pBars[i].nHigh;
                    m_nLowest = pBars[i].nLow;
                }
            }
        }
    }
    for (int i = nBegin; i < nEnd; ++i) {
        // Values at or below zero, or still at FLT_MAX, become no-value bars.
        if (m_aValues[i] >= FLT_MAX || m_aValues[i] <= 0) {
            m_aValues[i] = FLT_MAX;
            m_aStates[i] = STATE_NONE;
        }
    }
    m_nCount = m_nStateEnd = nEnd;
}
