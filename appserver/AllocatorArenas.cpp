#include "appserver/AllocatorArenas.h"

#include <malloc.h>

namespace appserver {

void shareAllocatorArenas()
{
    // Two in all: the calls' threads share them (and the main thread's) as glibc hands them out.
    mallopt(M_ARENA_MAX, 2);
}

} // namespace appserver
