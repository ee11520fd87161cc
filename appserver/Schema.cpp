// The server's schema as versioned migrations.
//
// A migration is a file `NNNN_name.sql` of appserver/migrations, built into the server under
// the resource folder :/migrations; NNNN is its version, from 0001 up without a gap. A statement
// ends with ';' at the end of a line; "--" starts a comment up to the end of the line (no
// statement holds "--" in a text). The same text serves SQLite and PostgreSQL.
//
// Dates and stamps are integers, the wall-clock time in the wire's form (see Stamps.h), menu
// months the first day of the month at midnight; flags hold "S" or "N".
//
// The database records each migration applied in SCHEMA_MIGRATION: VERSION_NO, NAME and
// APPLIED_AT (the server's clock, ISO text).

#include "appserver/Schema.h"

#include "appserver/Database.h"
#include "appserver/StatementRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

namespace appserver {

static std::runtime_error schemaError(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

Migration parseMigration(const QString &fileName, const QString &text)
{
    static const QRegularExpression name(QStringLiteral("^(\\d{4})_(\\w+)\\.sql$"));
    const QRegularExpressionMatch m = name.match(fileName);
    if (!m.hasMatch())
        throw schemaError(QStringLiteral("A migração %1 não se chama NNNN_nome.sql.").arg(fileName));
    Migration migration{m.captured(1).toInt(), m.captured(2), {}};
    QString statement;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString code = line.section(QStringLiteral("--"), 0, 0).trimmed();
        if (code.isEmpty())
            continue;
        statement += (statement.isEmpty() ? QString() : QStringLiteral(" ")) + code;
        if (code.endsWith(QLatin1Char(';'))) {
            statement.chop(1);
            migration.statements << statement;
            statement.clear();
        }
    }
    if (!statement.isEmpty())
        throw schemaError(QStringLiteral("A migração %1 termina sem ';'.").arg(fileName));
    return migration;
}

std::vector<Migration> builtInMigrations()
{
    std::vector<Migration> migrations;
    const QDir folder(QStringLiteral(":/migrations"));
    for (const QString &file : folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(folder.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            throw schemaError(QStringLiteral("A migração %1 não pôde ser lida.").arg(file));
        migrations.push_back(parseMigration(file, QString::fromUtf8(f.readAll())));
    }
    return migrations;
}

static void checkNumbering(const std::vector<Migration> &migrations)
{
    for (size_t i = 0; i < migrations.size(); ++i)
        if (migrations[i].version != int(i) + 1)
            throw schemaError(QStringLiteral("As migrações do esquema devem ser numeradas 1, 2, 3… sem lacunas; "
                                             "a %1ª é a %2 (%3).")
                                  .arg(i + 1)
                                  .arg(migrations[i].version)
                                  .arg(migrations[i].name));
}

// Serializes the servers that migrate one PostgreSQL database at the same time; on SQLite the
// write lock that every transaction takes at its start does it.
static void lockAgainstOtherServers(const Database &db)
{
    if (db.isPostgres())
        StatementRun(db, QStringLiteral("SELECT pg_advisory_xact_lock(31500)")).next();
}

int schemaVersion(const Database &db)
{
    StatementRun q(db, QStringLiteral("SELECT COALESCE(MAX(VERSION_NO), 0) FROM SCHEMA_MIGRATION"));
    return q.next() ? int(q.integer(0)) : 0;
}

static void refuseNewer(int found, int known)
{
    if (found > known)
        throw schemaError(QStringLiteral("O banco de dados está na versão %1 do esquema, mais nova que a versão %2 "
                                         "que este servidor conhece. Atualize o servidor.")
                              .arg(found)
                              .arg(known));
}

int migrateSchema(const Database &db, const std::vector<Migration> &migrations)
{
    checkNumbering(migrations);
    const int known = int(migrations.size());
    {
        Transaction t(db);
        lockAgainstOtherServers(db);
        db.runScript({QStringLiteral("CREATE TABLE IF NOT EXISTS SCHEMA_MIGRATION ("
                                     " VERSION_NO INTEGER PRIMARY KEY,"
                                     " NAME VARCHAR(80) NOT NULL,"
                                     " APPLIED_AT VARCHAR(19) NOT NULL)")});
        t.commit();
    }
    refuseNewer(schemaVersion(db), known);
    for (const Migration &m : migrations) {
        Transaction t(db);
        lockAgainstOtherServers(db);
        const int current = schemaVersion(db); // another server may have applied it meanwhile
        refuseNewer(current, known);
        if (current >= m.version)
            continue;
        try {
            db.runScript(m.statements);
            StatementRun record(db, QStringLiteral("INSERT INTO SCHEMA_MIGRATION (VERSION_NO, NAME, APPLIED_AT) "
                                                   "VALUES (?, ?, ?)"));
            record.bind(0, qint64(m.version));
            record.bind(1, m.name);
            record.bind(2, QDateTime::currentDateTime().toString(Qt::ISODate).left(19));
            record.exec();
            t.commit();
        } catch (const std::exception &e) {
            throw schemaError(QStringLiteral("A migração %1 (%2) do esquema falhou e nada dela foi gravado; o banco "
                                             "continua na versão %3. %4")
                                  .arg(m.version)
                                  .arg(m.name)
                                  .arg(current)
                                  .arg(QString::fromUtf8(e.what())));
        }
    }
    return schemaVersion(db);
}

} // namespace appserver
