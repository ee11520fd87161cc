#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver {

// A statement prepared through sqlite3's own API on a connection's handle, its values bound by
// position (from 0) and its columns read in their stored types: texts as their UTF-8 bytes. A run
// is stepped with next() and ends with reset(), which also lets go of the read snapshot a
// statement left mid-rows would pin; bound values stay until clearBindings(). Failures throw
// std::runtime_error with SQLite's text.
class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bind(int position, qint64 value);
    void bind(int position, double value);
    void bind(int position, const QString &text);
    void bind(int position, QByteArrayView utf8);
    // Binds bytes without copying them: the caller keeps them alive and unchanged while they are
    // bound (until the position is bound anew or clearBindings()).
    void bindKept(int position, QByteArrayView utf8);
    void bindNull(int position);

    // Steps the run: true with a row to read, false once it is done.
    bool next();
    // Runs a statement that returns no rows.
    void exec();
    // The rows the last write changed.
    int changes() const;
    // Ends the run.
    void reset();
    void clearBindings();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // Valid until the next step or reset.
    QByteArrayView text(int column) const;

private:
    [[noreturn]] void fail(const char *what) const;

    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// The SQLite handle under a QtSql connection's driver handle, or null for another driver.
sqlite3 *sqliteHandle(const QVariant &driverHandle);

} // namespace appserver
