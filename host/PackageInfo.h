#pragma once

// What a screen package gives the host's loader: its units in dependency order, each with its
// start-up and shut-down. The loader runs the start-ups in table order (Initialize) and the
// shut-downs in reverse (Finalize).
extern "C" {
struct PackageUnitInfo {
    const char *name;
    void (*initialize)();
    void (*finalize)();
};

struct PackageInfoTable {
    int unitCount;
    const PackageUnitInfo *units;
};

using PackageEntryPoint = void (*)();
using PackageInfoFunction = const PackageInfoTable *(*)();
}
