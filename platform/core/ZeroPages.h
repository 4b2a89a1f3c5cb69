// Large zeroed blocks taken straight from the system: their pages are zero without being written, and a
// page costs nothing until it is first touched, whatever the allocator holds free at the time (calloc
// hands out a block it keeps, which it must clear, touching every page).
#pragma once
#include <cstddef>

// null when the system has no memory for it
void* AllocZeroPages(std::size_t bytes);
// bytes: as given to AllocZeroPages
void FreeZeroPages(void* p, std::size_t bytes) noexcept;
