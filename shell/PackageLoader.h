#pragma once

#include "PackageInfo.h"

#include <QString>
#include <vector>

// Loads screen packages with dlopen, starts their units and calls their entry points. Packages
// stay loaded until unloadAll(), which runs each package's shut-down and unloads it, the last
// loaded first. The screens must be closed before.
class PackageLoader {
public:
    explicit PackageLoader(QString directory);
    ~PackageLoader();
    PackageLoader(const PackageLoader &) = delete;
    PackageLoader &operator=(const PackageLoader &) = delete;

    // Loads the package file (once) and runs the named entry point. Throws HostError naming the
    // file or the entry point when either cannot be found.
    void call(const QString &packageFile, const QString &entryPoint);
    void unloadAll();

private:
    struct Package {
        QString file;
        void *handle;
        PackageEntryPoint finalize;
    };
    Package &load(const QString &packageFile);
    void *symbol(const Package &package, const char *name) const;

    QString directory_;
    std::vector<Package> packages_;
};
