/*
 * Starts the table's units in order and stops them in reverse; the state advances only after a
 * loop has run through without an exception.
 */
#include "PackageLifecycle.h"

namespace package {

void PackageLifecycle::initialize()
{
    if (state_ != PackageState::Loaded)
        return;
    for (int i = 0; i < table_.unitCount; ++i)
        table_.units[i].initialize();
    state_ = PackageState::Initialized;
}

void PackageLifecycle::finalize()
{
    if (state_ != PackageState::Initialized)
        return;
    for (int i = table_.unitCount - 1; i >= 0; --i)
        table_.units[i].finalize();
    state_ = PackageState::Finalized;
}

} // namespace package
