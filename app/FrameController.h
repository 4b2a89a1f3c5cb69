// One area of the frame's commands (pages and history, screens, tools and settings, news, the
// after-hours download, alerts, the trading desk). Each area keeps its own id -> handler tables over
// the frame and the page area it was given (what a pane shows changes only through the page area); the frame routes a command, a menu-state query or a posted step to the first
// area whose table has the id, and keeps only creation, layout and that routing itself.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>

class CMainFrame;
class CPageArea;
class CCmdUI;

class CFrameController {
public:
    CFrameController(CMainFrame& frame, CPageArea& pages) : m_frame(frame), m_pages(pages) {}
    virtual ~CFrameController() = default;
    CFrameController(const CFrameController&) = delete;
    CFrameController& operator=(const CFrameController&) = delete;

    // FALSE when the id is none of this area's
    virtual BOOL OnCommand(UINT id, LPARAM lParam) = 0;
    virtual BOOL OnUpdateCmdUI(CCmdUI*) { return FALSE; }
    // a step of WM_STARTUP_STEP (code with its STEP_FLAG); FALSE when none of this area's
    virtual BOOL OnStep(UINT, LPARAM) { return FALSE; }

protected:
    // the program's files, from the paths of the services the frame was given
    std::string Home() const;
    std::string Prof() const;
    std::string Cfg() const;
    std::string BlkAttr() const;

    CMainFrame& m_frame;
    CPageArea& m_pages; // the page area the frame owns: panes, pages, history and page commands
};
