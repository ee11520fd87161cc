#pragma once

#include "PackageInfo.h"

namespace package {

// The package's life as the loader drives it. Each transition runs only from the state before
// it; any other call does nothing, so a repeated Initialize or a Finalize without Initialize is
// harmless.
//   Loaded --Initialize--> Initialized --Finalize--> Finalized
enum class PackageState { Loaded, Initialized, Finalized };

class PackageLifecycle {
public:
    explicit PackageLifecycle(const PackageInfoTable &table) : table_(table) {}

    PackageState state() const { return state_; }
    void initialize();
    void finalize();

private:
    const PackageInfoTable &table_;
    PackageState state_ = PackageState::Loaded;
};

} // namespace package
