/*
 * Decides from a host's text alone, without resolving names, whether it is this machine, and loads
 * PEM files for TLS settings. Failures to load become WireErrors that name the setting.
 */
#include "platform/rpc/ChannelSecurity.h"

#include "platform/rpc/WireError.h"
#include "platform/settings/FileProblems.h"

#include <QFile>
#include <QStringList>

namespace rpc {

bool isLoopbackHost(const QString &host)
{
    const QString h = host.trimmed().toLower();
    if (h == QLatin1String("localhost") || h == QLatin1String("::1") || h == QLatin1String("[::1]"))
        return true;
    const QStringList octets = h.split(QLatin1Char('.'));
    if (octets.size() != 4 || octets[0] != QLatin1String("127"))
        return false;
    for (const QString &o : octets) {
        bool ok = false;
        const int v = o.toInt(&ok);
        if (!ok || v < 0 || v > 255 || o.size() > 3)
            return false;
    }
    return true;
}

std::string readPemFile(const QString &file, const QString &what)
{
    if (file.isEmpty())
        throw WireError(QStringLiteral("O %1 não foi informado.").arg(what));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw WireError(
            QStringLiteral("O %1 (%2) não pode ser lido: %3.").arg(what, file, settings::whyUnreadable(file)));
    const QByteArray pem = f.readAll();
    // Only the marker is looked for, which also turns away an empty file; the content itself is
    // not parsed.
    if (!pem.contains("-----BEGIN "))
        throw WireError(QStringLiteral("O %1 (%2) não está no formato PEM.").arg(what, file));
    return pem.toStdString();
}

} // namespace rpc
