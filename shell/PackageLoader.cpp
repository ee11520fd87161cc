#include "PackageLoader.h"

#include "HostError.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <dlfcn.h>

using host::HostError;

PackageLoader::PackageLoader(QString directory) : directory_(std::move(directory)) {}

PackageLoader::~PackageLoader()
{
    unloadAll();
}

void *PackageLoader::symbol(const Package &package, const char *name) const
{
    void *address = dlsym(package.handle, name);
    if (!address)
        throw HostError(QStringLiteral("The package %1 has no entry point %2.").arg(package.file, QLatin1String(name)));
    return address;
}

PackageLoader::Package &PackageLoader::load(const QString &packageFile)
{
    for (Package &p : packages_)
        if (p.file == packageFile)
            return p;
    const QString path = QDir(directory_).filePath(packageFile);
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw HostError(
            QStringLiteral("The screen package %1 cannot be loaded: %2").arg(path, QString::fromLocal8Bit(dlerror())));
    Package package{packageFile, handle, nullptr};
    try {
        auto initialize = reinterpret_cast<PackageEntryPoint>(symbol(package, "Initialize"));
        package.finalize = reinterpret_cast<PackageEntryPoint>(symbol(package, "Finalize"));
        symbol(package, "GetPackageInfoTable");
        initialize();
    } catch (...) {
        dlclose(handle);
        throw;
    }
    packages_.push_back(package);
    return packages_.back();
}

void PackageLoader::call(const QString &packageFile, const QString &entryPoint)
{
    Package &package = load(packageFile);
    auto entry = reinterpret_cast<PackageEntryPoint>(symbol(package, entryPoint.toLatin1().constData()));
    entry();
}

void PackageLoader::unloadAll()
{
    // Windows closed just before are deleted later; their code must still be loaded then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    while (!packages_.empty()) {
        Package p = packages_.back();
        packages_.pop_back();
        p.finalize();
        dlclose(p.handle);
    }
}
