/*
 * Reads a folder's packages once, at construction, into a table of screens, then starts packages
 * as their screens are opened. packages_ owns the package objects; screens_ and started_ hold
 * plain pointers, which stay valid as that vector grows because each object has its own
 * unique_ptr. open() keeps the order of starting, which unloadAll() follows backwards.
 */
#include "shell/PackageLoader.h"

#include "host/HostError.h"
#include "platform/ui/HandlerGuard.h"

#include <QDir>

using host::HostError;

PackageLoader::PackageLoader(const QString &directory)
{
    const QDir dir(directory);
    for (const QString &file : dir.entryList({QStringLiteral("lib*.so")}, QDir::Files, QDir::Name)) {
        std::unique_ptr<InstalledPackage> package;
        try {
            package = std::make_unique<InstalledPackage>(dir.filePath(file));
        } catch (const std::exception &e) {
            problems_ << ui::errorText(e);
            continue;
        }
        for (const ScreenInfo &screen : package->screens()) {
            // find() also sees the screens already taken from this same package, so a code
            // repeated within one table is dropped as well.
            if (const Screen *other = find(screen.code)) {
                problems_ << QStringLiteral("A tela %1 do pacote %2 já é oferecida pelo pacote %3; vale a de %3.")
                                 .arg(screen.code, file, other->package->fileName());
                continue;
            }
            screens_.append({screen, package.get()});
        }
        packages_.push_back(std::move(package));
    }
}

const PackageLoader::Screen *PackageLoader::find(const QString &code) const
{
    for (const Screen &s : screens_)
        if (s.info.code.compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

void PackageLoader::open(const QString &code, const QVariant &parameters)
{
    const Screen *screen = find(code);
    if (!screen)
        throw HostError(QStringLiteral("Não há tela de código '%1' instalada.").arg(code.trimmed()));
    InstalledPackage *package = screen->package;
    // Removing before appending keeps a package in the list once, at its latest start, if it is
    // found in this state again. The entry is made before open(), so it is there even when that
    // throws.
    if (package->state() == InstalledPackage::State::Found) {
        started_.removeAll(package);
        started_.append(package);
    }
    package->open(screen->info, parameters);
}

PackageLoader::~PackageLoader()
{
    unloadAll();
}

// The list is not emptied, so a later call, such as the destructor's, asks the same packages
// again.
void PackageLoader::unloadAll()
{
    for (auto it = started_.rbegin(); it != started_.rend(); ++it)
        (*it)->unload();
}
