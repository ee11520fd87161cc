/*
 * Gives one run of a statement the same interface on SQLite and PostgreSQL. The constructor takes
 * the statement from the Database and sets one of two pointers, which the other methods test to
 * pick the backend. Values are bound first, then exec() or next() starts the run; the destructor
 * leaves the borrowed statement reset and unbound for its next user.
 */
#include "appserver/StatementRun.h"

#include <stdexcept>

namespace appserver {

StatementRun::StatementRun(const Database &db, const QString &sql)
{
    if (db.isPostgres())
        postgres_ = &db.postgresStatement(sql);
    else
        sqlite_ = &db.sqliteStatement(sql);
}

StatementRun::~StatementRun()
{
    // Clearing the bindings matters after bindKept: SQLite would otherwise still point at bytes
    // the caller is free to release once the run is gone.
    reset();
    if (sqlite_)
        sqlite_->clearBindings();
    else
        postgres_->clearBindings();
}

void StatementRun::bind(int position, qint64 value)
{
    if (sqlite_)
        sqlite_->bind(position, value);
    else
        postgres_->bind(position, value);
}

void StatementRun::bind(int position, double value)
{
    if (sqlite_)
        sqlite_->bind(position, value);
    else
        postgres_->bind(position, value);
}

void StatementRun::bind(int position, const QString &text)
{
    if (sqlite_)
        sqlite_->bind(position, text);
    else
        postgres_->bind(position, text);
}

void StatementRun::bind(int position, QByteArrayView utf8)
{
    if (sqlite_)
        sqlite_->bind(position, utf8);
    else
        postgres_->bind(position, utf8);
}

void StatementRun::bindKept(int position, QByteArrayView utf8)
{
    if (sqlite_)
        sqlite_->bindKept(position, utf8);
    else
        postgres_->bind(position, utf8); // libpq sends the bytes when the run starts: a copy it is
}

void StatementRun::bindNull(int position)
{
    if (sqlite_)
        sqlite_->bindNull(position);
    else
        postgres_->bindNull(position);
}

void StatementRun::start()
{
    // PostgreSQL runs the statement here, with the values bound so far, while SQLite does its work
    // as it is stepped.
    started_ = true;
    if (postgres_)
        postgres_->run();
}

void StatementRun::exec()
{
    start();
    if (sqlite_) {
        sqlite_->exec();
        // Taken right after the run, because a later write on the connection would replace
        // SQLite's count.
        affected_ = sqlite_->changes();
    } else {
        affected_ = postgres_->changes();
    }
}

bool StatementRun::next()
{
    // Only the first call starts the run; without the flag PostgreSQL would run the statement
    // again for each row.
    if (!started_)
        start();
    return sqlite_ ? sqlite_->next() : postgres_->next();
}

int StatementRun::rowsAffected() const
{
    // Set by exec() alone and left as it is by reset(), so SqliteMenuStore::writeMarked can reset
    // its update first and check the count afterwards.
    return affected_;
}

void StatementRun::reset()
{
    if (sqlite_)
        sqlite_->reset();
    else
        postgres_->reset();
    started_ = false;
}

double StatementRun::real(int column) const
{
    return sqlite_ ? sqlite_->real(column) : postgres_->real(column);
}

QString StatementRun::string(int column) const
{
    // The bytes are decoded into a string of its own, which stays valid after the run moves on.
    return QString::fromUtf8(text(column));
}

namespace {

// Guards the methods that address rows by number: they work on PostgreSQL, whose statement holds
// its rows, and throw std::logic_error on SQLite.
PostgresStatement &heldRows(PostgresStatement *postgres)
{
    if (!postgres)
        throw std::logic_error("SQLite's runs step through their rows: no row is kept to go back to.");
    return *postgres;
}

} // namespace

int StatementRun::row() const
{
    return heldRows(postgres_).row();
}

void StatementRun::moveTo(int row)
{
    heldRows(postgres_).moveTo(row);
}

void StatementRun::textsAt(int column, std::span<const int> rows, std::vector<QByteArrayView> &out) const
{
    heldRows(postgres_).textsAt(column, rows, out);
}

void StatementRun::integersAt(int column, std::span<const int> rows, std::vector<std::optional<qint64>> &out)
{
    heldRows(postgres_).integersAt(column, rows, out);
}

} // namespace appserver
