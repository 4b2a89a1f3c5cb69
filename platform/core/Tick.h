#pragma once
#include "platform/core/WinTypes.h"

// Milliseconds since an arbitrary start, wrapping at 2^32 as on Windows.
DWORD GetTickCount();
