// Where the program's files are, built once at start-up from the program directory and the profile:
// the frame writes them, every page reads them.
// The paths are one service, ProgramPaths(), which the start-up fills before any window exists.
#pragma once
#include "pages/core/DisplaySettings.h"
#include "platform/core/String.h"
#include "platform/core/WinTypes.h"

#include <string>

// absolute, Windows separators (mapped at the file boundary)
struct PROGRAMPATHS {
    CString strHomeDir;
    CString strCfgFile;
    CString strMenuCfg;
    CString strLogFile;
    CString strTradeErrLog;
    CString strXdDeclare;
    CString strDeclare;
    CString strFormerIdx;
    CString strFormerCon;
    CString strFormerDir;
    CString strTblColCfg;
    CString strBlkAttrCfg;
    CString strBlkIdSysCfg;
    CString strEnterDat;
    CString strExeFile;
    CString strDataDir;
    CString strQhDataDir;
    CString strDataDir2;
    CString strTradeDir;
    CString strTradeDir2;
    CString strAdHead;
    CString strAdTail;
    CString strAppTitle;
    CString strProfile; // the application profile
    BYTE bDataDirs = 0; // bit 0 data directory exists, bit 1 futures data directory exists
    // read by the frame's creation from the profile
    std::string strInfoDir;               // [System] "ZqzxDir", else data dir + "Info\"
    std::string strAdQhHead, strAdQhTail; // [AdQhgs] "AdHead" / "AdTail" when "Count" is set
};

// the program's paths (GUI thread; filled at start-up, read everywhere after)
PROGRAMPATHS& ProgramPaths();
