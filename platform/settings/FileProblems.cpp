/*
 * Finds out why a file or folder could not be used by checking the file system again and returning
 * a Portuguese phrase. The checks run in order and the first match answers, so each later one can
 * rely on the earlier ones having passed. The write check ends by testing the parent folder when
 * the file itself shows no cause.
 */
#include "platform/settings/FileProblems.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace settings {

QString whyUnreadable(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("o arquivo não existe");
    if (info.isDir())
        return QStringLiteral("é uma pasta, não um arquivo");
    if (!info.isReadable())
        return QStringLiteral("o usuário deste programa não tem permissão para lê-lo");
    // Permissions can look right and the open still be refused, so the file is really opened. An
    // empty result means that it opened.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("o sistema recusou a leitura");
    return {};
}

QString whyFolderUnwritable(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("a pasta %1 não existe").arg(folder);
    if (!info.isDir())
        return QStringLiteral("%1 não é uma pasta").arg(folder);
    // QTemporaryFile replaces the XXXXXX with an unused name, so no existing file is touched, and
    // removes the probe when it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".gravacao-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("o usuário deste programa não tem permissão para gravar na pasta %1").arg(folder);
    return {};
}

QString whyUnwritable(const QFileDevice &file)
{
    // The device's own error comes first: a full disk leaves nothing for the path checks below to
    // find.
    if (file.error() == QFileDevice::ResourceError || file.error() == QFileDevice::WriteError)
        return QStringLiteral("falta espaço no disco ou a gravação foi interrompida");
    const QFileInfo info(file.fileName());
    if (info.isDir())
        return QStringLiteral("é uma pasta, não um arquivo");
    if (info.exists() && !info.isWritable())
        return QStringLiteral("o usuário deste programa não tem permissão para alterá-lo");
    const QString folderProblem = whyFolderUnwritable(info.absolutePath());
    return folderProblem.isEmpty() ? QStringLiteral("o sistema recusou a gravação") : folderProblem;
}

} // namespace settings
