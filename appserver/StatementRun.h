#pragma once

#include "appserver/Database.h"
#include "appserver/PostgresStatement.h"
#include "appserver/SqliteStatement.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <span>
#include <vector>

namespace appserver {

// One run of a statement kept prepared on the calling thread's connection (see
// Database::sqliteStatement and Database::postgresStatement), its values bound by position (from
// 0) and its columns read by position. Both databases go through their own client API: integers
// and texts as stored, texts as their UTF-8 bytes, with no QVariant or QString on the way. A run
// ends with reset(), after which the statement may run again: its bound values stay, for a loop
// to bind only those that change. The end of the object ends the run; whoever runs the text next
// binds every value anew. SQLite steps through a run's rows as they are read; PostgreSQL hands
// them whole, so that other statements may run on the connection while a run's rows are read.
class StatementRun {
public:
    StatementRun(const Database &db, const QString &sql);
    ~StatementRun();
    StatementRun(const StatementRun &) = delete;
    StatementRun &operator=(const StatementRun &) = delete;

    void bind(int position, qint64 value);
    void bind(int position, double value);
    void bind(int position, const QString &text);
    void bind(int position, QByteArrayView utf8);
    // As bind(), but SQLite reads the bytes where they are: they must stay alive and unchanged
    // while they are bound, until the position is bound anew or the object ends.
    void bindKept(int position, QByteArrayView utf8);
    void bindNull(int position);

    // Runs a statement that returns no rows; throws std::runtime_error with the database's text.
    void exec();
    // The next row of a reading run (started by the first call); false once they are all read.
    bool next();
    // The rows the last exec() changed.
    int rowsAffected() const;
    void reset();

    // Inline: a grid reads every cell of every row through these.
    bool isNull(int column) const { return sqlite_ ? sqlite_->isNull(column) : postgres_->isNull(column); }
    qint64 integer(int column) const { return sqlite_ ? sqlite_->integer(column) : postgres_->integer(column); }
    double real(int column) const;
    // UTF-8 bytes, valid until the next row.
    QByteArrayView text(int column) const { return sqlite_ ? sqlite_->text(column) : postgres_->text(column); }
    QString string(int column) const;

    // Whether the run holds its rows (PostgreSQL's do), for the calls below.
    bool holdsRows() const { return postgres_ != nullptr; }
    // On PostgreSQL only, whose runs hold their rows: the row the run is on (from 0), and a move
    // to a row of the run, from which next() goes on.
    int row() const;
    void moveTo(int row);
    // On PostgreSQL only: a column's values in the run's rows `rows` at once, as text() and
    // integer() read them (see PostgresStatement::textsAt and integersAt).
    void textsAt(int column, std::span<const int> rows, std::vector<QByteArrayView> &out) const;
    void integersAt(int column, std::span<const int> rows, std::vector<std::optional<qint64>> &out);

private:
    void start();

    SqliteStatement *sqlite_ = nullptr;
    PostgresStatement *postgres_ = nullptr;
    bool started_ = false;
    int affected_ = 0;
};

} // namespace appserver
