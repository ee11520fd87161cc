#pragma once

#include "appserver/Database.h"
#include "appserver/StatementRun.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

// A test's own statements on the server's database, run as the server runs its own: through
// StatementRun, values bound by position ('?'), never spliced into the text. A statement's
// failure throws std::runtime_error with the driver's text.

// Runs a statement of a test's setup that returns no rows; returns the rows it changed.
int sql(const appserver::Database &db, const QString &text, const QVariantList &values = {});

// The rows of a test's query, read as QSqlQuery reads them: next() moves to the next row, value()
// gives a column of it as its text, or a null QVariant for NULL. A truth value is the database's
// own text ("t" or "f" on PostgreSQL, 1 or 0 on SQLite): a test selects it as an integer. The
// test may run other statements while it goes through the rows.
class SqlRows {
public:
    SqlRows(const appserver::Database &db, const QString &text, const QVariantList &values = {});
    bool next() { return run_.next(); }
    QVariant value(int column) const;
    bool isNull(int column) const { return run_.isNull(column); }
    // Ends the run before its last row, so that it pins no snapshot.
    void finish() { run_.reset(); }

private:
    appserver::StatementRun run_;
};
