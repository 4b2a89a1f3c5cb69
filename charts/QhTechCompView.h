// The arbitrage analysis page (multi-contract chart): two contracts' bars asked leg by leg, paired
// by time and drawn as the virtual contract C = A - B (F5: A / B) with its indicators. A fresh page
// starts from the current arbitrage setting; a screen file brings its own setting back.
#pragma once
#include "charts/QhTechCompTu.h"
#include "pages/PageDoc.h"
#include "platform/ui/AppView.h"

#include <array>
#include <functional>
#include <memory>

struct PvInfo;

class CQhTechCompView : public CView, public IPageSink, public ISettingsBlockPage {
public:
    static constexpr WORD PAGE_KIND = 32869;

    CQhTechCompView();
    ~CQhTechCompView() override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    bool PaintsWholeClient() const override { return false; }
    bool PaintsStraight() const override { return false; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // IPageSink
    void OnPageAnswer(const std::string& packet) override;
    void OnPageQuotes() override;
    bool SetPagePeriod(int period) override
    {
        SetPeriod(period);
        return true;
    }
    bool PageSetupFailed() const override { return m_bNoSecurity; }
    // ISettingsBlockPage
    std::string SaveSettingsBlock() const override;
    void RestoreSettingsBlock(const std::string& block) override;

    void SetLegAskTypes(int period, int leg);
    // asks both legs for what count more C bars need (each leg count + 100, less its unpaired bars)
    void RequestLegBars(int count, bool reset);
    void RequestData();
    BOOL RecalcLayout();
    BOOL OnViewKey(UINT ch);
    void SetPeriod(int n);

    ArbSetting m_def{};
    bool m_bRestored = false;
    bool m_bNoSecurity = false;
    std::unique_ptr<CQhTechCompTu> m_pChart;
    std::array<BYTE, 2> m_abNothingToAsk{1, 1};
    std::array<int, 2> m_anReqState{REQ_FIRST, REQ_FIRST};
    std::array<int, 2> m_anReqCount{0, 0};
    std::array<std::array<WORD, 3>, 2> m_awAsk{}; // per leg: plain, first, follow-up
    int m_nCombined = 0;                          // 3: both histories done
    int m_nRequested = 0, m_nReceived = 0;
    // sends a request packet; by default through the frame's link, stamped with this view
    std::function<void(BYTE*, int)> m_fnSend;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;

private:
    void Send(BYTE* packet, int len);
    // the pair's layout into the settings file of arbitrage settings
    void StoreSetting();
};

// the frame's maker for kind 32869
CView* CreateQhTechCompPage(const PvInfo& rec);
