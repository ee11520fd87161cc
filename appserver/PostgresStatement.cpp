/*
 * Runs one prepared statement through libpq and reads its result in place. The constructor
 * prepares and describes the SQL, which settles the number of parameters, the column types and
 * whether results come in binary; then values are bound, run() executes, and next() must step onto
 * a row before a column is read. Bindings outlive a run, but the result, and with it the views
 * that point into it, lasts only until reset() or the next run(). Failures reported by the server
 * become std::runtime_error.
 */
#include "appserver/PostgresStatement.h"

#include <QLocale>
#include <QVariant>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <endian.h>
#include <libpq-fe.h>
#include <stdexcept>

namespace appserver {

namespace {

// The types of pg_type whose values the statement reads.
enum : Oid {
    Bool = 16,
    Char = 18,
    Name = 19,
    Int8 = 20,
    Int2 = 21,
    Int4 = 23,
    Text = 25,
    Float4 = 700,
    Float8 = 701,
    Bpchar = 1042,
    Varchar = 1043
};

// libpq takes one result format for the whole row, so a single column of a type outside this list
// (numeric, say) turns every column to text.
bool readsInBinary(Oid type)
{
    switch (type) {
    case Bool:
    case Char:
    case Name:
    case Int8:
    case Int2:
    case Int4:
    case Text:
    case Float4:
    case Float8:
    case Bpchar:
    case Varchar:
        return true;
    default:
        return false;
    }
}

bool isText(Oid type)
{
    // The binary form of these types is their plain characters, so their bytes can be handed out
    // undecoded.
    return type == Char || type == Name || type == Text || type == Bpchar || type == Varchar;
}

// PostgreSQL sends binary numbers in network byte order. The copy avoids reading a wide integer
// from an unaligned address; the bytes 00 00 01 00 give 256 as a qint32.
template <typename T> T bigEndian(const char *bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (sizeof(T) == 2)
        return T(be16toh(value));
    else if constexpr (sizeof(T) == 4)
        return T(be32toh(value));
    else
        return T(be64toh(value));
}

// Names that no other statement of the process takes (QtSql's own are "qpsqlpstmt_...").
std::atomic<quint64> statements{0};

QByteArray serverText(const char *message)
{
    return QByteArray(message).trimmed();
}

} // namespace

// Turns each ? outside quotes into $1, $2 and so on: "A = ? AND B = '?'" becomes "A = $1 AND B =
// '?'".
QString numberedPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote; // the quote the text is inside of, if any
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar(); // a doubled quote closes and opens again: the same either way
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
        } else {
            out += c;
        }
    }
    return out;
}

PostgresStatement::PostgresStatement(pg_conn *connection, const QString &sql)
    : connection_(connection), name_("appserver_" + QByteArray::number(++statements))
{
    const QByteArray text = numberedPlaceholders(sql).toUtf8();
    // No parameter types are given, so the server infers them from the SQL and its casts.
    const PgResult prepared(PQprepare(connection_, name_.constData(), text.constData(), 0, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        fail("Um comando SQL não pode ser preparado");
    const PgResult described(PQdescribePrepared(connection_, name_.constData()));
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
        fail("Um comando SQL não pode ser preparado");
    parameters_ = PQnparams(described.get());
    values_.resize(size_t(parameters_));
    // A parameter that is never bound is sent as NULL.
    nulls_.assign(size_t(parameters_), true);
    const int columns = PQnfields(described.get());
    binary_ = true;
    for (int c = 0; c < columns; ++c) {
        types_.push_back(PQftype(described.get(), c));
        binary_ = binary_ && readsInBinary(types_.back());
    }
    for (const Oid type : types_)
        textual_.push_back(!binary_ || isText(type));
}

PostgresStatement::~PostgresStatement()
{
    PQclear(result_);
}

void PostgresStatement::fail(const char *what) const
{
    throw std::runtime_error(std::string(what) + ": " + serverText(PQerrorMessage(connection_)).toStdString());
}

// Positions count from 0, so position 0 fills $1. In the bind functions at() throws on a position
// out of range, before the null flag is touched.
void PostgresStatement::bind(int position, qint64 value)
{
    values_.at(size_t(position)) = QByteArray::number(value);
    nulls_[size_t(position)] = false;
}

void PostgresStatement::bind(int position, double value)
{
    // The shortest digits that read back as the same double, so nothing is lost by sending text.
    values_.at(size_t(position)) = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    nulls_[size_t(position)] = false;
}

void PostgresStatement::bind(int position, QByteArrayView utf8)
{
    // Copied, so the caller's bytes need not live until run().
    values_.at(size_t(position)) = utf8.toByteArray();
    nulls_[size_t(position)] = false;
}

void PostgresStatement::bindNull(int position)
{
    values_.at(size_t(position)).clear();
    nulls_[size_t(position)] = true;
}

void PostgresStatement::clearBindings()
{
    for (int p = 0; p < parameters_; ++p)
        bindNull(p);
}

void PostgresStatement::run()
{
    reset();
    std::vector<const char *> values(values_.size());
    // A null pointer is how libpq is told NULL; a bound empty text keeps a pointer to its NUL and
    // stays distinct from it.
    for (size_t p = 0; p < values.size(); ++p)
        values[p] = nulls_[p] ? nullptr : values_[p].constData(); // text values end with their NUL
    result_ =
        PQexecPrepared(connection_, name_.constData(), parameters_, values.data(), nullptr, nullptr, binary_ ? 1 : 0);
    const ExecStatusType status = PQresultStatus(result_);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // The message belongs to the result, so it is copied before reset() frees it.
        const std::string message = "Um comando SQL falhou: " + serverText(PQresultErrorMessage(result_)).toStdString();
        reset();
        throw std::runtime_error(message);
    }
    rows_ = PQntuples(result_);
    // A command without a row count answers an empty string, which atoi reads as 0.
    changes_ = std::atoi(PQcmdTuples(result_));
}

bool PostgresStatement::next()
{
    // From -1, two rows give 0, 1, then false; the position then stays on the last row, still
    // readable.
    if (row_ + 1 >= rows_)
        return false;
    ++row_;
    return true;
}

void PostgresStatement::reset()
{
    PQclear(result_);
    result_ = nullptr;
    rows_ = 0;
    row_ = -1;
}

const char *PostgresStatement::value(int column) const
{
    return PQgetvalue(result_, row_, column);
}

unsigned PostgresStatement::typeOf(int column) const
{
    return types_.at(size_t(column));
}

bool PostgresStatement::isNull(int column) const
{
    return PQgetisnull(result_, row_, column);
}

// NULL reads as 0, so callers that must tell them apart ask isNull() first.
qint64 PostgresStatement::integer(int column) const
{
    if (PQgetisnull(result_, row_, column))
        return 0;
    const char *v = PQgetvalue(result_, row_, column);
    if (!binary_)
        return typeOf(column) == Bool ? *v == 't' : std::strtoll(v, nullptr, 10);
    switch (typeOf(column)) {
    case Int8:
        return bigEndian<qint64>(v);
    case Int4:
        return bigEndian<qint32>(v);
    case Int2:
        return bigEndian<qint16>(v);
    case Bool:
        return *v ? 1 : 0;
    case Float4:
    case Float8:
        // The fraction is dropped towards zero: 2.7 gives 2 and -2.7 gives -2.
        return qint64(real(column));
    default:
        return std::strtoll(QByteArray(v, PQgetlength(result_, row_, column)).constData(), nullptr, 10);
    }
}

double PostgresStatement::real(int column) const
{
    if (isNull(column))
        return 0;
    const char *v = value(column);
    if (!binary_)
        return std::strtod(v, nullptr);
    switch (typeOf(column)) {
    case Float8: {
        // The bytes are swapped as an integer and then copied into the double, since both share
        // the same bit pattern.
        const quint64 bits = bigEndian<quint64>(v);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case Float4: {
        const quint32 bits = bigEndian<quint32>(v);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    default:
        // integer() calls back here only for the two float types, handled above, so the two
        // functions cannot call each other endlessly.
        return isText(typeOf(column))
                   ? std::strtod(QByteArray(v, PQgetlength(result_, row_, column)).constData(), nullptr)
                   : double(integer(column));
    }
}

QByteArrayView PostgresStatement::textAt(int row, int column) const
{
    // Only an empty value may be null: a text of some bytes is answered with two look-ups.
    const int length = PQgetlength(result_, row, column);
    // NULL gives a view without data, while an empty text gives one of length 0 that points into
    // the result.
    if (length == 0 && PQgetisnull(result_, row, column))
        return {};
    return QByteArrayView(PQgetvalue(result_, row, column), length);
}

// Called for every cell a grid is built from: one look-up of libpq's for each of its answers.
QByteArrayView PostgresStatement::text(int column) const
{
    if (textual_.at(size_t(column)))
        return textAt(row_, column);
    if (PQgetisnull(result_, row_, column))
        return {};
    const char *v = PQgetvalue(result_, row_, column);
    if (texts_.size() <= size_t(column))
        texts_.resize(size_t(column) + 1);
    // Numbers in binary have no text to point at, so each column keeps one slot for it; the
    // returned view holds until text() is called again for the same column.
    QByteArray &t = texts_[size_t(column)];
    switch (typeOf(column)) {
    case Bool:
        t = *v ? "t" : "f";
        break;
    case Float4:
    case Float8:
        t = QByteArray::number(real(column), 'g', QLocale::FloatingPointShortest);
        break;
    default:
        t = QByteArray::number(integer(column));
    }
    return t;
}

void PostgresStatement::textsAt(int column, std::span<const int> rows, std::vector<QByteArrayView> &out) const
{
    // One slot a column could not hold the texts of many rows, so only columns whose views point
    // into the result are accepted.
    if (!textual_.at(size_t(column)))
        throw std::logic_error("a column of numbers in binary has no text to point at");
    out.resize(rows.size());
    QByteArrayView *next = out.data();
    for (const int row : rows)
        *next++ = textAt(row, column);
}

void PostgresStatement::integersAt(int column, std::span<const int> rows, std::vector<std::optional<qint64>> &out)
{
    out.resize(rows.size());
    std::optional<qint64> *next = out.data();
    if (binary_ && typeOf(column) == Int8) { // stamps: read in place
        for (const int row : rows)
            *next++ = PQgetisnull(result_, row, column)
                          ? std::nullopt
                          : std::optional<qint64>(bigEndian<qint64>(PQgetvalue(result_, row, column)));
        return;
    }
    // isNull() and integer() read the current row, so it is moved to each row asked for and put
    // back, leaving next() undisturbed.
    const int at = row_;
    for (const int row : rows) {
        row_ = row;
        *next++ = isNull(column) ? std::nullopt : std::optional<qint64>(integer(column));
    }
    row_ = at;
}

pg_conn *postgresHandle(const QVariant &driverHandle)
{
    // The driver names it by its typedef or, as Qt's type registry may spell it, by its struct.
    if (!driverHandle.isValid() ||
        (qstrcmp(driverHandle.typeName(), "PGconn*") != 0 && qstrcmp(driverHandle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant holds the connection pointer itself, so its data is the address of that pointer.
    // The type name is checked first because the cast checks nothing.
    return *static_cast<pg_conn *const *>(driverHandle.constData());
}

// PQclear accepts null, so an empty result needs no test.
void PgResultClear::operator()(pg_result *r) const
{
    PQclear(r);
}

} // namespace appserver
