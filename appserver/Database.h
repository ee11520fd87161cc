#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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

    // Runs the statements of a script in order, on the calling thread's connection (inside its
    // transaction, if one is open): DDL and other statements that bind no value and return no
    // rows, as schema migrations hold. Every statement that binds a value or reads rows runs
    // through StatementRun. Throws std::runtime_error with the driver's text.
    void runScript(const QStringList &statements) const;

private:
    friend class StatementRun;

    // On SQLite, the statement of this text prepared through sqlite3's own API on the calling
    // thread's connection at its first use, and kept for the next runs, which skip parsing and
    // planning it again. A run's rows must be read (or the run reset) before the text runs again.
    SqliteStatement &sqliteStatement(const QString &sql) const;
    // On PostgreSQL, the statement of this text prepared through libpq on the calling thread's
    // connection (the QtSql connection's own, so that it runs in its transactions), kept alike.
    PostgresStatement &postgresStatement(const QString &sql) const;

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
