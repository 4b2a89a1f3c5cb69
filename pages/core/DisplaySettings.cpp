/*
 * Gives the one settings object, created on first call.
 */
#include "pages/core/DisplaySettings.h"

PageDisplaySettings& PageDisplay()
{
    static PageDisplaySettings s_settings;
    return s_settings;
}
