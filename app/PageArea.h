// The page area of the frame as one object: the tree of panes, which pane is active, the page each
// pane shows and the history Esc goes back through, and the page commands that move them. The frame
// owns it and hands it to its controllers; nothing else writes the current record or picks the
// active pane. A click, a key or a focus change anywhere inside a pane (the page itself or any window
// on it: a list, an edit box, a chart) makes that pane the active one before the input is handled.
#pragma once
#include "market/PageRecords.h"
#include "pages/PageCommands.h"
#include "platform/core/Message.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBvSplitWnd;
class CFrameWnd;
class CPageServices;
class CView;
class QWidget;
struct PageAreaState;
struct PaneInfo;

class CPageArea : public IPageCommands {
public:
    CPageArea(CFrameWnd& frame, const CPageServices& services);
    ~CPageArea() override;
    CPageArea(const CPageArea&) = delete;
    CPageArea& operator=(const CPageArea&) = delete;

    // the tree in the frame's client area with the blank page in its one pane
    bool Create(UINT nID);
    CBvSplitWnd* SplitWnd() const { return Top(); }
    // what the splitters of the tree share (document, screen loading, enlarge state)
    PageAreaState& State() { return *m_pState; }
    bool IsEnlarged() const;
    // the frame goes: the splitters keep the state while their windows go, without the frame's hooks
    void Detach();

    // ---- the active pane ----
    CView* ActiveView() const;
    CBvSplitWnd* ActiveLeaf() const;
    // v's pane becomes the active one (a view of no pane of this area: nothing); bFocus gives it the
    // keyboard too, unless another window of the program (a dialog, the keyboard wizard) has it
    void Activate(CView* v, bool bFocus = false);
    // null leaves no pane active (the tree is replaced)
    void Deactivate();
    void FocusActiveView();
    // the view of the pane that w lies in (w the view itself or any window on it), else null
    CView* PaneViewOf(const QWidget* w) const;
    WORD PaneCodeOf(HWND view) const;
    std::vector<CView*> Views() const;

    // ---- pages and history ----
    // opens rec in the active pane (null: the record being opened again); false when no view could be made
    bool SwitchPage(const PvInfo* rec = nullptr);
    // a view made elsewhere takes the active pane's place, as a page switch does
    bool ReplacePageView(CView* v);
    // the record the last switch opened
    const PvInfo& CurrentRecord() const { return m_pvCurrent; }
    // the list pages lay themselves out again (a changed row spacing) without recording history
    void RelayoutListPages();

    // ---- the page commands ----
    bool RunPageCommand(PageCommand c) override;
    // the key's command; false for keys that ask for none
    bool OnPageKey(UINT vk);
    // a period command of a page (WM_PERIOD_SWITCH)
    void OnPeriodSwitch(LPARAM command);
    // the overview page of an index page kind; says so when the station lists no such index
    void OpenIndexPage(WORD kind);
    void RestoreEnlarged();

    // after each switch: the tab bar marks the tab of the page shown
    std::function<void(const PvInfo&)> fnPageShown;
    // how the pane codes released reach the server
    void SetPanePacketSender(std::function<void(const std::string&)> send);

private:
    class CInputWatcher;
    // the top of the tree while its window lives, else null
    CBvSplitWnd* Top() const;
    bool IsPaneView(const CView* v) const;
    void SetPvInfo(CView* pView);
    bool PopPvInfo(PaneInfo* pPane);
    void GoBack();
    void StepLinkedRow(UINT vk);
    bool OnEnterKey();
    void OnEnlarge();
    void OnInput(QWidget* w);

    CFrameWnd& m_frame;
    const CPageServices& m_services;
    CBvSplitWnd* m_pSplitWnd = nullptr;
    HWND m_hSplitWnd = 0;
    std::shared_ptr<PageAreaState> m_pState;
    std::unique_ptr<CInputWatcher> m_pWatcher;
    PvInfo m_pvCurrent = FreshPvInfo();
    bool m_bGoBack = false; // set only while a history record is opened again
    CView* m_pEnlargedView = nullptr;
    CBvSplitWnd* m_pEnlargedPane = nullptr;
};
