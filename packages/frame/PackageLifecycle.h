#pragma once

#include "host/PackageInfo.h"

namespace package {

// The package's units as the loader drives them. Each transition runs only from the state before
// it; any other call does nothing, so a repeated Initialize or a Finalize without Initialize is
// harmless.
//   Loaded --Initialize--> Initialized --Finalize--> Finalized
// A unit whose start-up throws leaves the package Loaded: the units started before it are
// stopped in reverse and the exception propagates. A shut-down that throws does not keep the
// units before it from stopping; the first exception propagates once all have run.
enum class PackageState { Loaded, Initialized, Finalized };

class PackageLifecycle {
public:
    explicit PackageLifecycle(const PackageInfoTable &table) : table_(table) {}

    PackageState state() const { return state_; }
    void initialize();
    void finalize();

private:
    // Stops the first `count` units, the last first.
    void finalizeFirst(int count);

    const PackageInfoTable &table_;
    PackageState state_ = PackageState::Loaded;
};

} // namespace package
