#pragma once

#include "shell/InstalledPackage.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// The screen packages of a package folder: every "lib*.so" file there whose info table names the
// screens it offers. A package is loaded on the first opening of one of its screens and stays
// loaded until unloadAll().
class PackageLoader {
public:
    // Reads the info tables of the folder's packages, in file-name order. A file that cannot be
    // read, and a screen code a package before it already offers, are left out and described in
    // problems().
    explicit PackageLoader(const QString &directory);
    // Unloads what can go; a package still in use stays loaded until the process ends.
    ~PackageLoader();
    PackageLoader(const PackageLoader &) = delete;
    PackageLoader &operator=(const PackageLoader &) = delete;

    struct Screen {
        ScreenInfo info;
        InstalledPackage *package;
    };
    // The screens offered, in the order of their packages and tables.
    const QVector<Screen> &screens() const { return screens_; }
    const QStringList &problems() const { return problems_; }
    const std::vector<std::unique_ptr<InstalledPackage>> &packages() const { return packages_; }

    // Opens the screen of that code (case and surrounding blanks ignored) with `parameters` (an
    // invalid value: none). Throws HostError for an unknown code and for the failures of
    // InstalledPackage::open().
    void open(const QString &code, const QVariant &parameters = {});
    // Asks every package to unload, the last started first; each goes once nothing of it is in use.
    void unloadAll();

private:
    const Screen *find(const QString &code) const;

    std::vector<std::unique_ptr<InstalledPackage>> packages_;
    QVector<Screen> screens_;
    QStringList problems_;
    QVector<InstalledPackage *> started_;
};
