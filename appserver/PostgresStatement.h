#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct pg_conn;
struct pg_result;

namespace appserver {

// A libpq result, cleared when it goes.
struct PgResultClear {
    void operator()(pg_result *r) const;
};
using PgResult = std::unique_ptr<pg_result, PgResultClear>;

// A statement prepared through libpq on a connection's handle (the one under a QtSql
// connection, whose transactions it then shares), its values bound by position (from 0) and its
// columns read by position. '?' marks outside quotes become $1, $2... in order; a text that
// numbers its values itself ($n) keeps them. Values are sent as text, which the server reads as
// whatever type the statement gives them. Rows come back in binary when every column's type
// reads as well that way (integers, floats, booleans and texts: texts are their UTF-8 bytes
// either way, integers need no parsing), otherwise as text. A run holds its whole result until
// reset(); bound values stay until bound anew or clearBindings(). Failures throw
// std::runtime_error with the server's text.
class PostgresStatement {
public:
    PostgresStatement(pg_conn *connection, const QString &sql);
    // Nothing is sent: the statement lives as long as its connection's session.
    ~PostgresStatement();
    PostgresStatement(const PostgresStatement &) = delete;
    PostgresStatement &operator=(const PostgresStatement &) = delete;

    void bind(int position, qint64 value);
    void bind(int position, double value);
    void bind(int position, QByteArrayView utf8);
    void bind(int position, const QString &text) { bind(position, QByteArrayView(text.toUtf8())); }
    void bindNull(int position);

    // Runs the statement with the values bound, keeping its rows for next().
    void run();
    // The next row of the run; false once they are all read.
    bool next();
    // The row next() moved to last, from 0; moveTo() goes back to one (or on) within the run.
    int row() const { return row_; }
    void moveTo(int row) { row_ = row; }
    int rows() const { return rows_; }
    // The rows the run changed (of an INSERT, UPDATE or DELETE).
    int changes() const { return changes_; }
    // Lets go of the run's rows.
    void reset();
    void clearBindings();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    // The column's value as text: a text's bytes, a number in decimal. Valid until the next row.
    QByteArrayView text(int column) const;

    // A column's values in the run's rows `rows` at once, into `out` (replaced), as text() and
    // integer() read them one by one, a Null as a view with no data or as none. textsAt() reads a
    // column whose values come as their text (any text column; every column of a run in text);
    // its views stay valid until reset(). integersAt() leaves the run on the row it was on.
    void textsAt(int column, std::span<const int> rows, std::vector<QByteArrayView> &out) const;
    void integersAt(int column, std::span<const int> rows, std::vector<std::optional<qint64>> &out);

private:
    [[noreturn]] void fail(const char *what) const;
    const char *value(int column) const;
    // A textual column's value in `row`, Null as a view with no data.
    QByteArrayView textAt(int row, int column) const;
    unsigned typeOf(int column) const;

    pg_conn *connection_;
    QByteArray name_;
    int parameters_ = 0;
    bool binary_ = false;            // whether the rows come back in binary
    std::vector<unsigned> types_;    // of the result's columns
    std::vector<char> textual_;      // by column: whether its values come as their text
    std::vector<QByteArray> values_; // bound, as text
    std::vector<bool> nulls_;        // of the bound values
    pg_result *result_ = nullptr;
    int rows_ = 0, row_ = -1, changes_ = 0;
    mutable std::vector<QByteArray> texts_; // the current row's numbers as text, in binary runs
};

// '?' marks outside quoted texts and names numbered $1, $2... in order.
QString numberedPlaceholders(const QString &sql);

// The libpq connection under a QtSql connection's driver handle, or null for another driver.
pg_conn *postgresHandle(const QVariant &driverHandle);

} // namespace appserver
