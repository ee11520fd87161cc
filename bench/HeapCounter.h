#pragma once

#include <cstddef>

// The heap a process holds, counted as the allocator hands it out: this library takes the place
// of malloc and its family in the program that links it (every library of the process included)
// and adds up the usable size of each block given and returned. Unlike mallinfo2(), which tells
// only the figure of the moment, it keeps the highest figure since the last reset, so that a peak
// reached half-way through a call is not missed.
namespace heap {

// The bytes in the blocks handed out and not yet returned.
size_t inUse();
// The highest inUse() since the last resetPeak().
size_t peak();
void resetPeak();

} // namespace heap
