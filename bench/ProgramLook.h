// The colours and fonts the program draws with, loaded as the frame loads them at start-up from the
// shipped resources: a benchmark that times a picture times the picture a user sees.
#pragma once

#include "pages/PageServices.h"
#include "pages/SysControl.h"
#include "pages/core/ProgramPaths.h"
#include "tests/support/pages/ProgramBundle.h"

#include <string>

inline void LoadProgramLook()
{
    const std::string home = std::string(BV_SOURCE_DIR) + "/resources/";
    ProgramPaths().strHomeDir = home.c_str();
    SysControl().Load(bvtest::ProgramBundle());
    LoadColorScheme(home + "default.clr", bvtest::ProgramBundle());
    CacheColors();
}
