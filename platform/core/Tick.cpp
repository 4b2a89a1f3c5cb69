/*
 * Gives the steady clock's milliseconds, cut to 32 bits by the cast.
 */
#include "platform/core/Tick.h"

#include <chrono>

DWORD GetTickCount()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
