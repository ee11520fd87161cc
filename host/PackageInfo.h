#pragma once

class QString;
class QVariant;

// What a screen package gives the host's loader through GetPackageInfoTable: its units in
// dependency order, each with its start-up and shut-down, and the screens it offers. The loader
// reads the screens to build its menu, starts the units (Initialize) on the first opening of one
// of them and stops them in reverse (Finalize) before it unloads the package.
extern "C" {
struct PackageUnitInfo {
    const char *name;
    void (*initialize)();
    void (*finalize)();
};

// A screen the package offers. The entries are names of functions the package exports: `entry`
// a PackageEntryPoint, `parameterEntry` a PackageParameterEntryPoint; either may be null, not
// both. A screen opened without parameters runs `entry` when it has one, else `parameterEntry`
// with an empty value; a screen opened with parameters (LoadBPL) needs `parameterEntry`.
struct PackageScreenInfo {
    const char *code;    // screen code, as "QMV31500"
    const char *caption; // menu caption, UTF-8
    const char *entry;
    const char *parameterEntry;
};

struct PackageInfoTable {
    int unitCount;
    const PackageUnitInfo *units;
    int screenCount;
    const PackageScreenInfo *screens;
};

using PackageEntryPoint = void (*)();
using PackageParameterEntryPoint = void (*)(const QVariant *parameters);
// Initialize: starts the units in table order. When one fails, the units already started are
// stopped in reverse, `error` receives the failure's text and the result is false.
using PackageInitializeFunction = bool (*)(QString *error);
using PackageFinalizeFunction = void (*)();
using PackageInfoFunction = const PackageInfoTable *(*)();
}
