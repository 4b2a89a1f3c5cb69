// The news page (kind 144): the titles of one category, newest first, in a grid drawn from the
// news store; new titles come in as they arrive, a double click or Enter shows the text in the
// information viewer, and the viewer's previous/next walk the list.
#pragma once
#include "pages/BasePageView.h"
#include "pages/GridCtrl.h"
#include "pages/core/NewsStore.h"

class CNewsPageView : public CBasePageView, public INewsListener, public INewsTitleTable {
public:
    CNewsPageView();
    ~CNewsPageView() override;

    int Category() const { return static_cast<int>(m_pvInfo.dwSubKind & 0xFFFF); }
    CGridCtrl& Grid() { return m_grid; }
    // the text of a row's title; false without one
    bool OpenRow(int row);

    // INewsListener
    void OnNewsTitles(const std::vector<NEWSTITLE>& recs, const CNewsStore::MergeResult& r) override;
    void OnNewsCareChanged() override;
    // INewsTitleTable: the store as the grid reads it
    int Count() const override { return Services().News().store.Count(); }
    DWORD IdAt(int i) const override { return Services().News().store.At(i).dwId; }
    void Get(int i, NewsTitleView& v) const override;
    bool KeywordHit(WORD type) const override;

    void OnInitialUpdate() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL RecalcLayout() override;

protected:
    void OnSize(UINT nType, int cx, int cy) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnDestroy() override;
    void ApplyLook();

    CGridCtrl m_grid;
    BYTE m_bGridLines = 0xFF;
};

CView* CreateNewsPage(const PvInfo& rec);
