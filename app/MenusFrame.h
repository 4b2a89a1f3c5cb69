// The frame's fixed menu bar and the status-bar quote menu: everything the configuration files do
// not generate (the generated menus are CMenuSet's).
#pragma once
#include "pages/Menus.h"
#include "platform/core/Resource.h"

void RegisterFrameMenuResource();
