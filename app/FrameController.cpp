#include "app/FrameController.h"

#include "app/MainFrame.h"
#include "pages/core/ProgramPaths.h"

std::string CFrameController::Home() const { return m_frame.Services().Paths().strHomeDir.c_str(); }
std::string CFrameController::Prof() const { return m_frame.Services().Paths().strProfile.c_str(); }
std::string CFrameController::Cfg() const { return m_frame.Services().Paths().strCfgFile.c_str(); }
std::string CFrameController::BlkAttr() const { return m_frame.Services().Paths().strBlkAttrCfg.c_str(); }
