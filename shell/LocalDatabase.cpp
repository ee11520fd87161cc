/*
 * Registers the SQLite connection under the name the local queries use and opens it read-only,
 * turning a missing file or a failed opening into a HostError.
 */
#include "shell/LocalDatabase.h"

#include "host/HostError.h"
#include "host/TADOIBQuery.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

void openLocalDatabase(const QString &file)
{
    // Tested before the connection is registered, so a missing file gets its own message and
    // leaves no connection behind.
    if (file.isEmpty() || !QFileInfo::exists(file))
        throw host::HostError(QStringLiteral("O banco de dados local '%1' não existe.").arg(file));
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(host::LocalDatabaseConnection));
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw host::HostError(
            QStringLiteral("O banco de dados local '%1' não pode ser aberto: %2").arg(file, db.lastError().text()));
}
