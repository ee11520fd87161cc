/*
 * Wraps one sqlite3 statement from its preparation to its finalizing: values are bound, next()
 * steps to a row, the column readers read that row, and reset() readies the statement for another
 * run. Callers count positions from 0 but SQLite counts parameters from 1, so each bind adds one;
 * columns start at 0 on both sides. The connection is borrowed, so it must stay open as long as
 * the statement lives.
 */
#include "appserver/SqliteStatement.h"

#include <QVariant>
#include <sqlite3.h>
#include <stdexcept>

namespace appserver {

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : db_(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // The persistent flag tells SQLite that the statement will be kept and reused. On failure
    // SQLite leaves stmt_ null, so nothing leaks although a constructor that throws gets no
    // destructor call.
    if (sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
        SQLITE_OK)
        fail("Um comando SQL não pode ser preparado");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt_);
}

void SqliteStatement::fail(const char *what) const
{
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db_));
}

void SqliteStatement::bind(int position, qint64 value)
{
    sqlite3_bind_int64(stmt_, position + 1, value);
}

void SqliteStatement::bind(int position, double value)
{
    sqlite3_bind_double(stmt_, position + 1, value);
}

void SqliteStatement::bind(int position, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because utf8 dies when
    // this method returns.
    sqlite3_bind_text(stmt_, position + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int position, QByteArrayView utf8)
{
    sqlite3_bind_text(stmt_, position + 1, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindKept(int position, QByteArrayView utf8)
{
    // No bytes at all would bind Null; an empty text is still a text.
    sqlite3_bind_text(stmt_, position + 1, utf8.data() ? utf8.data() : "", int(utf8.size()), SQLITE_STATIC);
}

void SqliteStatement::bindNull(int position)
{
    sqlite3_bind_null(stmt_, position + 1);
}

bool SqliteStatement::next()
{
    switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        fail("Um comando SQL falhou");
    }
}

void SqliteStatement::exec()
{
    while (next()) {
    }
}

int SqliteStatement::changes() const
{
    // SQLite keeps this count for the connection, not the statement: read it before another write
    // runs on the same connection.
    return sqlite3_changes(db_);
}

void SqliteStatement::reset()
{
    sqlite3_reset(stmt_);
}

void SqliteStatement::clearBindings()
{
    sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::isNull(int column) const
{
    // Ask this before reading the value: integer() and real() give 0 for a NULL, and a read that
    // converts the value makes its reported type unreliable.
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

QByteArrayView SqliteStatement::text(int column) const
{
    // The text is fetched before its length, since fetching may convert the value and the length
    // must be that of the converted bytes. A NULL gives a null view, an empty text a non-null view
    // of size 0.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(stmt_, column)) : QByteArrayView();
}

sqlite3 *sqliteHandle(const QVariant &driverHandle)
{
    if (!driverHandle.isValid() || qstrcmp(driverHandle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer itself, so constData() is the address of a sqlite3* and is
    // dereferenced once.
    return *static_cast<sqlite3 *const *>(driverHandle.constData());
}

} // namespace appserver
