/*
 * Starts units in table order; a failed start and a normal shut-down both stop them through
 * finalizeFirst.
 */
#include "packages/frame/PackageLifecycle.h"

#include <exception>

namespace package {

void PackageLifecycle::initialize()
{
    if (state_ != PackageState::Loaded)
        return;
    // Outlives the try block to tell the handler how far it got: if units[2] throws, started is 2,
    // so units 1 and 0 are stopped but not unit 2 itself.
    int started = 0;
    try {
        for (; started < table_.unitCount; ++started)
            table_.units[started].initialize();
    } catch (...) {
        try {
            finalizeFirst(started);
        } catch (...) {
            // the operator is told why the start-up failed; a failing shut-down then is secondary
        }
        throw;
    }
    state_ = PackageState::Initialized;
}

void PackageLifecycle::finalize()
{
    if (state_ != PackageState::Initialized)
        return;
    // Set first, so that a unit that throws cannot lead a later call to stop the units twice.
    state_ = PackageState::Finalized;
    finalizeFirst(table_.unitCount);
}

void PackageLifecycle::finalizeFirst(int count)
{
    std::exception_ptr first;
    for (int i = count - 1; i >= 0; --i) {
        try {
            table_.units[i].finalize();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace package
