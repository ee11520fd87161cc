#pragma once

namespace appserver {

// The server process's memory allocator shares its arenas among every thread: called first thing
// in the process, before any thread is started.
//
// A call runs on whichever of gRPC's threads takes it, each thread with its own database
// connection, and glibc gives each thread an arena of its own. A month's read allocates
// megabytes (libpq's result in some three thousand blocks, the grid's columns, the reply), and
// with an arena per thread it gets them from memory that a call some threads ago left, gone from
// the processor's cache; from a shared arena it gets the memory the last call just gave back.
// Calls at once then take turns at the arena's lock where the threads' own caches of small blocks
// do not serve them.
void shareAllocatorArenas();

} // namespace appserver
