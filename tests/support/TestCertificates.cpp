/*
 * Makes three certificate pairs by running the project's script once for each, in separate
 * subfolders of one temporary folder.
 */
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QProcess>

TestCertificates::TestCertificates()
    : trusted(make("trusted", "127.0.0.1")), stranger(make("stranger", "127.0.0.1")),
      elsewhere(make("elsewhere", "192.0.2.7"))
{
}

TestCertificates::Pair TestCertificates::make(const QString &name, const QString &address)
{
    const QString folder = dir_.filePath(name);
    QProcess p;
    p.start("bash", {MAKE_TLS_CERT, folder, address});
    // False both after 30 seconds and when bash did not start; the exit code counts only for a
    // finished run.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        why +=
            QStringLiteral("make-tls-cert %1 failed: %2 ").arg(name, QString::fromLocal8Bit(p.readAllStandardError()));
    return {folder + "/server.crt", folder + "/server.key"};
}
