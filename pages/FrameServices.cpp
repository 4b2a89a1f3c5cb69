/*
 * Keeps the single frame-services pointer: SetFrameServices stores it and FrameServices returns
 * it.
 */
#include "pages/FrameServices.h"

namespace {
IFrameServices* g_pFrameServices = nullptr;
}

IFrameServices* FrameServices() { return g_pFrameServices; }

void SetFrameServices(IFrameServices* pServices) { g_pFrameServices = pServices; }
