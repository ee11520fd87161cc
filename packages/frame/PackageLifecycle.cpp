#include "PackageLifecycle.h"

namespace package {

void PackageLifecycle::initialize()
{
    if (state_ != PackageState::Loaded)
        return;
    int started = 0;
    try {
        for (; started < table_.unitCount; ++started)
            table_.units[started].initialize();
    } catch (...) {
        finalizeFirst(started);
        throw;
    }
    state_ = PackageState::Initialized;
}

void PackageLifecycle::finalize()
{
    if (state_ != PackageState::Initialized)
        return;
    finalizeFirst(table_.unitCount);
    state_ = PackageState::Finalized;
}

void PackageLifecycle::finalizeFirst(int count)
{
    for (int i = count - 1; i >= 0; --i)
        table_.units[i].finalize();
}

} // namespace package
