/*
 * Maps and unmaps private anonymous memory. Both calls treat a zero size as one byte, because mmap
 * refuses a zero length.
 */
#include "platform/core/ZeroPages.h"

#include <sys/mman.h>

void* AllocZeroPages(std::size_t bytes)
{
    void* p = ::mmap(nullptr, bytes ? bytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void FreeZeroPages(void* p, std::size_t bytes) noexcept
{
    if (p)
        ::munmap(p, bytes ? bytes : 1);
}
