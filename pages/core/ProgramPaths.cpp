/*
 * Hands out the one PROGRAMPATHS object, created on first call and shared.
 */
#include "pages/core/ProgramPaths.h"

PROGRAMPATHS& ProgramPaths()
{
    static PROGRAMPATHS s_paths;
    return s_paths;
}
