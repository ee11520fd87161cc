/*
 * Defines the allocation functions over glibc's own and counts what passes through. A block is
 * measured by malloc_usable_size both when given and when returned, so the two amounts cancel out.
 * The totals are process-wide atomics, updated from whichever thread allocates.
 */
#include "bench/HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <malloc.h>

extern "C" {
// glibc's own entry points: calling malloc from the replacements below would recurse.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

std::atomic<size_t> held{0};
std::atomic<size_t> highest{0};

void *given(void *p)
{
    if (!p)
        return p;
    const size_t now = held.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    size_t seen = highest.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once another thread has recorded a higher
    // figure.
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p;
}

void returned(void *p)
{
    if (p)
        held.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

} // namespace

namespace heap {

size_t inUse()
{
    return held.load();
}

size_t peak()
{
    return highest.load();
}

void resetPeak()
{
    highest.store(held.load());
}

} // namespace heap

extern "C" {

void *malloc(size_t size)
{
    return given(__libc_malloc(size));
}

void *calloc(size_t count, size_t size)
{
    return given(__libc_calloc(count, size));
}

void *realloc(void *p, size_t size)
{
    // Counted out first, because the old block's size cannot be read once realloc has released it.
    returned(p);
    void *moved = __libc_realloc(p, size);
    // With size 0 glibc frees the block and returns null, so it stays counted out.
    if (!moved && p && size) // refused: the old block is still held
        return given(p);
    return given(moved);
}

void free(void *p)
{
    returned(p);
    __libc_free(p);
}

void *memalign(size_t alignment, size_t size)
{
    return given(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return given(__libc_memalign(alignment, size));
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)))
        return EINVAL;
    void *p = given(__libc_memalign(alignment, size));
    if (!p && size)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(size_t size)
{
    return given(__libc_memalign(4096, size));
}

void *pvalloc(size_t size)
{
    // Rounds up to whole pages: 5000 becomes 8192, 4096 stays.
    return given(__libc_memalign(4096, (size + 4095) & ~size_t(4095)));
}

} // extern "C"
