// What a test of the assembled frame starts from: the settings files the frame reads in a program
// directory of its own and no answers queued; the frame it makes is assembled as the program does it,
// shown, and closed again after the test (its exit question accepted).
#pragma once
#include "app/App.h"
#include "app/MainFrame.h"
#include "platform/core/MsgBox.h"
#include "platform/core/Profile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/FrameHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace bvtest {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPrompts();
        dir.copyFrameResources();
    }
    void TearDown() override
    {
        CloseFrame(hFrame, m_nCloseMs);
        ClearPrompts();
    }
    // the frame with its document and blank view, as the program assembles them
    CMainFrame* MakeFrame(bool connect, int width = 1000, int height = 700)
    {
        BuildStartupPaths();
        CMainFrame* f = AssembleMainFrame("BrenvikVelmar", connect);
        if (!f)
            return nullptr;
        ShowFrame(f, width, height);
        hFrame = f->m_hWnd;
        return f;
    }
    // the market link's first station on this port
    static void PointAtStation(unsigned port)
    {
        WritePrivateProfileString("行情主站", "Port0", std::to_string(port), "bvterm.ini");
    }

    TempProgramDir dir;
    HWND hFrame = 0;
    int m_nCloseMs = 3000; // how long a closing frame is waited for
};

} // namespace bvtest
