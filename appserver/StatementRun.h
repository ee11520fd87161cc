#pragma once

#include "appserver/Database.h"
#include "appserver/SqliteStatement.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

namespace appserver {

// One run of a statement kept prepared on the calling thread's connection (see
// Database::statement), its values bound by position (from 0) and its columns read by position.
// On SQLite it goes through sqlite3's own API: integers and texts as stored, texts as their UTF-8
// bytes, with no QVariant or QString on the way; on PostgreSQL through QtSql. A run ends with
// reset(), after which the statement may run again: its bound values stay, for a loop to bind
// only those that change. The end of the object ends the run; whoever runs the text next binds
// every value anew.
class StatementRun {
public:
    // How a reading run hands its rows. QtSql drops the rest of a PostgreSQL result it streams
    // when another statement runs on the connection: a run whose rows are gone through while other
    // statements run reads them all first. SQLite steps through its rows either way.
    enum class Rows { Streamed, ReadFirst };

    StatementRun(const Database &db, const QString &sql, Rows rows = Rows::Streamed);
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

    // Runs a statement that returns no rows; throws std::runtime_error with the driver's text.
    void exec();
    // The next row of a reading run (started by the first call); false once they are all read.
    bool next();
    // The rows the last exec() changed.
    int rowsAffected() const;
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // UTF-8 bytes, valid until the next row.
    QByteArrayView text(int column) const;
    QString string(int column) const;

private:
    void start();

    SqliteStatement *sqlite_ = nullptr;
    QSqlQuery *query_ = nullptr;
    bool started_ = false;
    int affected_ = 0;
    mutable std::vector<QByteArray> texts_; // PostgreSQL: the current row's texts as UTF-8
};

} // namespace appserver
