// The frame's news: the store opened and written back, the news menu from "Newsfl.cfg", the title
// and text answers, the text requests of the news pages, the news counter asked once the connection
// stands, and the 财经信息 commands.
#pragma once
#include "app/FrameController.h"
#include "market/MarketData.h"

#include <array>
#include <cstddef>

class CBvEvent;
class CWnd;

// the 26-byte news-counter request sent once the connection stands
std::array<BYTE, 26> BuildNewsCounterRequest(WORD serial, DWORD newsNum, DWORD counter);

class CNewsController : public CFrameController {
public:
    CNewsController(CMainFrame& frame, CPageArea& pages);

    BOOL OnCommand(UINT id, LPARAM lParam) override;
    BOOL OnStep(UINT code, LPARAM lParam) override;

    // the store and the categories into the frame's 财经信息 menu (at creation)
    void BuildNewsMenu();
    // the newest id known, the store and a changed category written back
    void SaveNews();
    bool RequestNewsText(DWORD id, CWnd* pView);

private:
    enum class Titles { Pushed, Asked };
    void OnNewsTitles(Titles kind, const CBvEvent& ev);
    void OnNewsText(const CBvEvent& ev);
    WORD NewsVersionWord() const;
    void OnNewsCategoryCommand(UINT id);
    void OnNewsFillCommand(UINT id);
    void OnNewsFollowCommand(UINT id);
    void OnNewsLatestCommand(UINT id);
    void OnNewsFontCommand(UINT id);
    void StepNewsCounter(UINT code, LPARAM lParam);

    DWORD m_dwNewsNum = 0;     // profile [System] "NewsNum"
    DWORD m_dwNewsCounter = 0; // news counter of the current connection
    // the page a text was asked from, the viewer's owner while it is still a window
    HWND m_hTextOwner = 0;
    // the titles the station pushes, those of a supplement, and the texts asked with the takers' token
    CAnswerTaker m_pushedTitles, m_askedTitles, m_texts;
};
