// The frame's fixed menu bar and the status-bar quote menu: everything the configuration files do
// not generate (the generated menus are CMenuSet's).
#pragma once
#include "pages/Menus.h"

void RegisterFrameMenuResource();
constexpr UINT IDR_MAINFRAME = 2;
constexpr UINT IDR_STATUS_QUOTE_MENU = 305;
