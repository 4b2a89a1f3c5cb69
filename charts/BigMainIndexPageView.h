// "上证深证走势": the trends of the two exchanges' reference indices one above the other, each with its
// price and volume, from the two answers of one 0x0D00 request and the indices' pushes.
#pragma once
#include "pages/BasePageView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTrendPricePane;
class CTrendVolumePane;

class CBigMainIndexPageView : public CBasePageView {
public:
    explicit CBigMainIndexPageView(const PvInfo& rec);
    ~CBigMainIndexPageView() override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    void RequestData() override;
    BOOL RecalcLayout() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const STOCKCODE* GetCurrentStock() override;

    struct Index {
        std::array<BYTE, 9> key{};
        std::int32_t nPrevClose = 0;
        int nCount = 0;
        std::int32_t nLastCum = 0; // hands: the minutes count hands, as the index's 总手 does
        int nLot = 100;            // the index's shares a hand (the records count shares)
        WORD wStamp = 0;
        std::vector<std::int32_t> aPrice, aVolume;
        std::unique_ptr<CTrendPricePane> pPrice;
        std::unique_ptr<CTrendVolumePane> pVolume;
        CDrawTitle* pTitle = nullptr;
    };
    const Index& At(int i) const { return m_aIndex[static_cast<std::size_t>(i)]; }
    bool Ready() const { return m_bReady; }
    WORD LastSerial() const { return m_wSerial; }
    // an answer's packet (0x0D00); anything else, another serial or a count the packet does not hold
    // leaves the page as it is
    void OnIndexAnswer(const std::string& packet);

private:
    // the day's arrays sized again and emptied (the page is ready)
    void ResetSeries();
    void HandOut(int i, std::int32_t high, std::int32_t low);
    void OnQuotesShown(SecurityTableViews& views) override;

    std::array<Index, 2> m_aIndex;
    bool m_bReady = false;
    bool m_bFailed = false;
    WORD m_wSerial = 0;
};

CView* CreateBigMainIndexPage(const PvInfo& rec);
