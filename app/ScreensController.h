// Screens: the page area's layout saved to and loaded from screen files, the start screen chosen and
// loaded at start-up, and the predefined single-window screens of "BlkAttr.cfg" [Scr].
#pragma once
#include "app/FrameController.h"
#include "platform/ui/Menu.h"

#include <memory>
#include <string>
#include <vector>

class CScreensController : public CFrameController {
public:
    using CFrameController::CFrameController;

    BOOL OnCommand(UINT id, LPARAM lParam) override;
    BOOL OnStep(UINT code, LPARAM lParam) override;

    bool SaveScreenFile(const std::string& path);
    // false, with the reason, when the file is no sound screen (the screen shown stays)
    // noScreenIsNone: a file that is no layout file at all is no error (nothing logged)
    bool LoadScreenFile(const std::string& path, std::string* why = nullptr, bool noScreenIsNone = false);
    // 保存后退出: the current screen saved as the start screen
    void SaveStartScreen();
    // the predefined screens, read when the page area is made
    void LoadPredefinedScreens();
    const std::vector<std::string>& PredefinedScreens() const { return m_aScreens; }
    // 系统 › 单窗口: an item per predefined screen (none without them)
    void BuildScreensMenu();
    // the screen file shown last (saved, loaded or chosen), empty when none
    const std::string& ScreenFile() const { return m_strScreenFile; }

private:
    void OnSaveScreen(UINT id);
    void OnLoadScreen(UINT id);
    void OnChooseStartScreen(UINT id);
    void OnSingleWindow(UINT id);
    void StepStartScreen(UINT code, LPARAM lParam);

    std::vector<std::string> m_aScreens;
    std::unique_ptr<CMenu> m_pScreensMenu;
    std::string m_strScreenFile;
};
