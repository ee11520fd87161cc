/*
 * Registers the first usable resource file, the full locale's before the bare language's, and
 * remembers its path, which also marks that there is something to detach.
 */
#include "packages/frame/LanguageModule.h"

#include <QDir>
#include <QFileInfo>
#include <QResource>

namespace package {

static const QString mapRoot = QStringLiteral("/lang");

void LanguageModule::attach(const QString &packageFile, const QString &locale)
{
    const QFileInfo info(packageFile);
    QString stem = info.fileName();
    if (stem.endsWith(QLatin1String(".so")))
        stem.chop(3);
    const QString language = locale.section('_', 0, 0);
    for (const QString &tag : {locale, language}) {
        if (tag.isEmpty())
            continue;
        const QString candidate = info.dir().filePath(QStringLiteral("%1.%2.rcc").arg(stem, tag));
        // A file that exists but cannot be registered is passed over, and the next tag gets its
        // turn.
        if (QFileInfo::exists(candidate) && QResource::registerResource(candidate, mapRoot)) {
            file_ = candidate;
            return;
        }
    }
}

void LanguageModule::detach()
{
    if (file_.isEmpty())
        return;
    // Qt unregisters only with the same file and root as at registration.
    QResource::unregisterResource(file_, mapRoot);
    file_.clear();
}

} // namespace package
