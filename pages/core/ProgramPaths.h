// Where the program's files are, built once at start-up from the program directory and the profile,
// and the display options of the settings file: the frame writes them, every page reads them.
#pragma once
#include "platform/core/String.h"
#include "platform/core/WinTypes.h"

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
};

extern PROGRAMPATHS g_paths;

// display options of [Setup] in the settings file
extern BYTE g_bPriceUnderline;
extern BYTE g_bLinkWindows;
