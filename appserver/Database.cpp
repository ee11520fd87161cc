#include "appserver/Database.h"

#include "appserver/PostgresStatement.h"
#include "appserver/SqliteStatement.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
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
    // By connection name, then text; the statements stay where they are while others are added,
    // as the references StatementRun holds require.
    std::map<QString, std::map<QString, std::unique_ptr<SqliteStatement>>> sqliteStatements;
    std::map<QString, std::map<QString, std::unique_ptr<PostgresStatement>>> postgresStatements;
    void forget(const QString &name)
    {
        sqliteStatements.erase(name);
        postgresStatements.erase(name);
    }
    ~ThreadConnections()
    {
        sqliteStatements.clear();
        postgresStatements.clear();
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

void Database::runScript(const QStringList &statements) const
{
    QSqlQuery q(connection());
    for (const QString &sql : statements) // executed as they are: PostgreSQL prepares no DDL
        if (!q.exec(sql))
            throw sqlError(QStringLiteral("Um comando SQL falhou"), q.lastError());
}

namespace {

// The statement of this text kept for the connection, prepared on its driver's handle at its
// first use; a handle of another driver than the statement's is a fault of the caller.
template <typename Statement, typename Handle>
Statement &kept(std::map<QString, std::map<QString, std::unique_ptr<Statement>>> &byConnection,
                const QSqlDatabase &c, Handle *(*handleOf)(const QVariant &), const QString &sql, const char *otherDriver)
{
    auto &texts = byConnection[c.connectionName()];
    auto found = texts.find(sql);
    if (found == texts.end()) {
        Handle *handle = handleOf(c.driver()->handle());
        if (!handle)
            throw std::runtime_error(otherDriver);
        found = texts.emplace(sql, std::make_unique<Statement>(handle, sql)).first;
    }
    return *found->second;
}

} // namespace

SqliteStatement &Database::sqliteStatement(const QString &sql) const
{
    return kept(threadConnections.sqliteStatements, connection(), &sqliteHandle, sql,
                "Comando do SQLite numa conexão de outro driver.");
}

PostgresStatement &Database::postgresStatement(const QString &sql) const
{
    return kept(threadConnections.postgresStatements, connection(), &postgresHandle, sql,
                "Comando do PostgreSQL numa conexão de outro driver.");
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
