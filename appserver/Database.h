#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

namespace appserver {

class PostgresStatement;
class SqliteStatement;

// Where the server keeps its data: an SQLite file (created with its schema on first start) or a
// PostgreSQL database given as a URL (postgresql://user@host:port/dbname). The password, when
// given apart from the URL, replaces the URL's.
struct DatabaseConfig {
    QString sqliteFile;
    QString postgresUrl;
    QString postgresPassword = {};
    bool isPostgres() const { return !postgresUrl.isEmpty(); }
};

// One connection per thread to the configured database (a connection may only be used by the
// thread that opened it). Every statement binds its values; no value is ever spliced into SQL.
class Database {
public:
    explicit Database(DatabaseConfig config);
    // Closes the connection of the calling thread; those of other threads close as they end.
    ~Database();

    QSqlDatabase connection() const;
    bool isPostgres() const { return config_.isPostgres(); }

    // Runs a statement with named values; throws std::runtime_error with the driver's text.
    QSqlQuery exec(const QString &sql, const QVariantMap &values = {}) const;
    // A statement prepared once, to run many times with run().
    QSqlQuery prepare(const QString &sql) const;
    static void run(QSqlQuery &statement, const QVariantMap &values);
    // The statement of this text prepared on the calling thread's connection at its first use and
    // kept for the next calls, which skip parsing and planning it again. Its values bind by
    // position ('?'). A run's rows must be read (or the statement finished) before the same text
    // runs again on the thread.
    QSqlQuery &statement(const QString &sql) const;
    // Runs a statement with values bound by position.
    static void run(QSqlQuery &statement, const QVariantList &values);
    // On SQLite, the statement of this text prepared through sqlite3's own API on the calling
    // thread's connection, kept as statement() keeps its own (StatementRun runs either).
    SqliteStatement &sqliteStatement(const QString &sql) const;
    // On PostgreSQL, the statement of this text prepared through libpq on the calling thread's
    // connection (the QtSql connection's own, so that it runs in its transactions), kept alike.
    PostgresStatement &postgresStatement(const QString &sql) const;

private:
    QString connectionName() const; // of the calling thread

    DatabaseConfig config_;
    int id_; // tells this database's connections from another one's on the same thread
};

// A transaction on the calling thread's connection, rolled back unless committed. On SQLite it
// takes the write lock at once, so two writers never deadlock on a lock upgrade.
class Transaction {
public:
    explicit Transaction(const Database &db);
    ~Transaction();
    void commit();

private:
    const Database &db_;
    bool open_ = true;
};

} // namespace appserver
