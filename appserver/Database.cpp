#include "appserver/Database.h"

#include "appserver/SqliteStatement.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>

namespace appserver {

static std::atomic<int> databases{0};

Database::Database(DatabaseConfig config) : config_(std::move(config)), id_(++databases) {}

namespace {

// The connections a thread opened, closed when the thread ends: threads of a server's pool come
// and go, and a connection left behind would hold a database session until the process ends.
// Their kept statements go first: a connection is removed only once no query uses it.
struct ThreadConnections {
    QStringList names;
    // By connection name, then text; a std::map, whose elements stay where they are while others
    // are added, as the references statement() hands out require.
    std::map<QString, std::map<QString, QSqlQuery>> statements;
    std::map<QString, std::map<QString, std::unique_ptr<SqliteStatement>>> sqliteStatements;
    void forget(const QString &name)
    {
        statements.erase(name);
        sqliteStatements.erase(name);
    }
    ~ThreadConnections()
    {
        statements.clear();
        sqliteStatements.clear();
        for (const QString &name : names)
            QSqlDatabase::removeDatabase(name);
    }
};

thread_local ThreadConnections threadConnections;

} // namespace

Database::~Database()
{
    const QString name = connectionName();
    threadConnections.forget(name);
    // Nothing of it is left for the thread's end: a thread of Qt's pool may end after the
    // process has begun to exit (waiting for a QThread does not wait for its thread-local
    // destructors), when Qt's list of connections is gone.
    threadConnections.names.removeAll(name);
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
}

QString Database::connectionName() const
{
    return QStringLiteral("appserver-%1-%2").arg(id_).arg(quintptr(QThread::currentThreadId()));
}

static std::runtime_error sqlError(const QString &what, const QSqlError &error)
{
    return std::runtime_error(QStringLiteral("%1: %2").arg(what, error.text()).toStdString());
}

QSqlDatabase Database::connection() const
{
    const QString name = connectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    }
    threadConnections.forget(name); // prepared on a connection that is gone
    QSqlDatabase db;
    if (config_.isPostgres()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const QUrl url(config_.postgresUrl);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(config_.postgresPassword.isEmpty() ? url.password() : config_.postgresPassword);
        db.setDatabaseName(url.path().mid(1));
        db.setConnectOptions(QStringLiteral("connect_timeout=10")); // a host that never answers is an error
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(config_.sqliteFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    }
    if (!threadConnections.names.contains(name))
        threadConnections.names << name;
    if (!db.open())
        throw sqlError(QStringLiteral("O banco de dados não pode ser aberto"), db.lastError());
    if (!config_.isPostgres()) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    return db;
}

QSqlQuery Database::exec(const QString &sql, const QVariantMap &values) const
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (values.isEmpty()) { // nothing to bind (and PostgreSQL prepares no DDL)
        if (!q.exec(sql))
            throw sqlError(QStringLiteral("Um comando SQL falhou"), q.lastError());
        return q;
    }
    if (!q.prepare(sql))
        throw sqlError(QStringLiteral("Um comando SQL não pode ser preparado"), q.lastError());
    for (auto it = values.begin(); it != values.end(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        throw sqlError(QStringLiteral("Um comando SQL falhou"), q.lastError());
    return q;
}

QSqlQuery Database::prepare(const QString &sql) const
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw sqlError(QStringLiteral("Um comando SQL não pode ser preparado"), q.lastError());
    return q;
}

void Database::run(QSqlQuery &statement, const QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        statement.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!statement.exec())
        throw sqlError(QStringLiteral("Um comando SQL falhou"), statement.lastError());
}

QSqlQuery &Database::statement(const QString &sql) const
{
    const QSqlDatabase c = connection();
    std::map<QString, QSqlQuery> &kept = threadConnections.statements[c.connectionName()];
    auto found = kept.find(sql);
    if (found == kept.end()) {
        QSqlQuery q(c);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw sqlError(QStringLiteral("Um comando SQL não pode ser preparado"), q.lastError());
        found = kept.emplace(sql, std::move(q)).first;
    }
    return found->second;
}

SqliteStatement &Database::sqliteStatement(const QString &sql) const
{
    const QSqlDatabase c = connection();
    auto &kept = threadConnections.sqliteStatements[c.connectionName()];
    auto found = kept.find(sql);
    if (found == kept.end()) {
        sqlite3 *handle = sqliteHandle(c.driver()->handle());
        if (!handle)
            throw std::runtime_error("Comando do SQLite numa conexão de outro driver.");
        found = kept.emplace(sql, std::make_unique<SqliteStatement>(handle, sql)).first;
    }
    return *found->second;
}

void Database::run(QSqlQuery &statement, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        statement.bindValue(i, values[i]);
    if (!statement.exec())
        throw sqlError(QStringLiteral("Um comando SQL falhou"), statement.lastError());
}

Transaction::Transaction(const Database &db) : db_(db)
{
    QSqlDatabase c = db_.connection();
    const bool ok = db_.isPostgres() ? c.transaction() : QSqlQuery(c).exec(QStringLiteral("BEGIN IMMEDIATE"));
    if (!ok)
        throw sqlError(QStringLiteral("Uma transação não pode ser iniciada"), c.lastError());
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    QSqlDatabase c = db_.connection();
    if (db_.isPostgres())
        c.rollback();
    else
        QSqlQuery(c).exec(QStringLiteral("ROLLBACK"));
}

void Transaction::commit()
{
    QSqlDatabase c = db_.connection();
    const bool ok = db_.isPostgres() ? c.commit() : QSqlQuery(c).exec(QStringLiteral("COMMIT"));
    if (!ok)
        throw sqlError(QStringLiteral("A transação não pode ser confirmada"), c.lastError());
    open_ = false;
}

} // namespace appserver
