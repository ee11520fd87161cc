/*
 * Stores table values column by column, each column holding its cells in the one vector its kind
 * uses, with nulls marked apart in a bitmap. Writes first take contents of their own through
 * writable(), then put the cell into its vector, and count it in last through grow or growBy,
 * because the earlier steps read the size as the number of older cells. Text cells are spans into
 * a shared byte buffer, so replacing a text adds bytes instead of moving others. The table-level
 * code works over whole columns and keeps them all as long as its row count.
 */
#include "platform/dataset/Columns.h"

#include "platform/dataset/DataSetError.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <limits>

namespace ds {

qint64 packDateTime(const QDateTime &value)
{
    // 1970-01-01 is Julian day 2440588, so its midnight packs to 210,866,803,200,000 and one
    // o'clock that day to 3,600,000 more. Later moments give larger numbers.
    return value.date().toJulianDay() * MsecsPerDay + value.time().msecsSinceStartOfDay();
}

QDateTime unpackDateTime(qint64 packed)
{
    // Division gives back the day and the remainder the time. Both truncate toward zero, so a
    // negative number would leave a negative remainder, which is no time of day.
    return QDateTime(QDate::fromJulianDay(packed / MsecsPerDay),
                     QTime::fromMSecsSinceStartOfDay(int(packed % MsecsPerDay)));
}

// The text a value holds, without a copy when it is a QString; `spare` keeps a converted one.
static const QString &textOf(const QVariant &v, QString &spare)
{
    if (v.metaType().id() == QMetaType::QString)
        return *static_cast<const QString *>(v.constData());
    // The result refers to the caller's `spare`, which must therefore live as long as the
    // reference is used.
    spare = v.toString();
    return spare;
}

// ---- Column ----

Column::Column(FieldKind kind, qsizetype reserve) : kind_(kind), d_(std::make_shared<Data>())
{
    if (reserve <= 0)
        return;
    // Only the vector this kind fills is enlarged. Reserving spans adds none, so a text column
    // still starts in its form without spans.
    if (isText())
        d_->spans.reserve(size_t(reserve));
    else if (isFloat())
        d_->floats.reserve(size_t(reserve));
    else
        d_->numbers.reserve(size_t(reserve));
}

Column::Column(FieldKind kind, Data parts) : kind_(kind), d_(std::make_shared<Data>(std::move(parts))) {}

Column Column::asTextKind(FieldKind kind) const
{
    Q_ASSERT(isText() && isTextKind(kind));
    // The copy shares the contents, so changing the kind copies no cell; both kinds must be text
    // kinds, as they read the same spans.
    Column out = *this;
    out.kind_ = kind;
    return out;
}

void Column::detach()
{
    // The other holders keep the old contents; only this column moves to the new copy.
    d_ = std::make_shared<Data>(*d_);
}

void refuseLongColumnTexts()
{
    throw DataSetError(QStringLiteral("Os textos de uma coluna excedem 4 GB."));
}

QVariant Column::value(qsizetype i) const
{
    if (isNull(i))
        return {};
    switch (kind_) {
    case FieldKind::Integer:
        return qlonglong(number(i));
    case FieldKind::Boolean:
        return number(i) != 0;
    case FieldKind::DateTime:
        return unpackDateTime(number(i));
    case FieldKind::Float:
        return floating(i);
    default:
        return QString::fromUtf8(text(i));
    }
}

bool Column::holds(qsizetype i, const QVariant &v) const
{
    // Null matches only null. Past this test both sides have a value, so a placeholder 0 is never
    // taken for a real 0.
    if (!v.isValid() || isNull(i))
        return !v.isValid() && isNull(i);
    switch (kind_) {
    case FieldKind::Integer:
        return number(i) == v.toLongLong();
    case FieldKind::Boolean:
        return (number(i) != 0) == v.toBool();
    case FieldKind::DateTime:
        return number(i) == packDateTime(v.toDateTime());
    case FieldKind::Float:
        return floating(i) == v.toDouble();
    default: {
        const QByteArrayView bytes = text(i);
        QString spare;
        const QString &s = textOf(v, spare);
        // Each character takes one to three UTF-8 bytes: lengths outside that range cannot match.
        if (bytes.size() < s.size() || bytes.size() > 3 * s.size())
            return false;
        // Compares the UTF-8 bytes with the UTF-16 text directly, without building a QString for
        // the cell.
        return QAnyStringView::equal(QUtf8StringView(bytes), s);
    }
    }
}

bool Column::sameCell(qsizetype i, const Column &other, qsizetype j) const
{
    // As in holds(), null equals only null. Below, this column's kind alone chooses the storage
    // read on both sides, so the other column must store its cells the same way.
    if (isNull(i) || other.isNull(j))
        return isNull(i) && other.isNull(j);
    if (isText())
        return text(i) == other.text(j);
    if (isFloat())
        return floating(i) == other.floating(j);
    return number(i) == other.number(j);
}

bool Column::hasTextLongerThan(qsizetype bytes) const
{
    // A reduction with no early exit: the compiler vectorizes it, and the answer is mostly no.
    quint32 longest = 0;
    // A column without spans leaves 0 here, the right length for texts that are all empty.
    for (const TextSpan &s : d_->spans)
        longest = std::max(longest, s.length);
    return qsizetype(longest) > bytes;
}

template <typename IsNull> void Column::growBy(Data &d, size_t count, IsNull isNull)
{
    // The index of the batch's first cell, taken before the size is raised; the bitmap is then
    // sized for old and new cells together.
    const size_t first = size_t(d.size);
    d.size += qsizetype(count);
    size_t i = 0;
    if (d.nulls.empty()) {
        // Without a bitmap, cells before the first null need no mark, and a batch with no null
        // returns without creating one. With a bitmap, the marking starts at the batch's first
        // cell.
        while (i < count && !isNull(i))
            ++i;
        if (i == count)
            return;
    }
    // Ten cells need (10 + 7) / 8 = 2 bytes. Added bytes are zero and unused bits of the last old
    // byte are kept at zero, so only nulls have to be marked.
    d.nulls.resize(size_t((d.size + 7) / 8), '\0');
    for (; i < count; ++i)
        if (isNull(i))
            markNull(d, qsizetype(first + i), true);
}

void Column::appendTexts(const std::vector<QByteArrayView> &texts, bool emptyIsNull)
{
    Q_ASSERT(isText());
    Data &d = writable();
    // The total is known before the buffer changes, so the size check comes first and one resize
    // is enough. The views must not point into this column's own buffer, which that resize may
    // move.
    size_t bytes = 0;
    for (const QByteArrayView t : texts)
        bytes += size_t(t.size());
    if (bytes > 0) {
        if (d.text.size() + bytes > std::numeric_limits<quint32>::max())
            refuseLongColumnTexts();
        // Needs the size from before this batch, to give spans to the older cells only; growBy
        // therefore comes at the end.
        spanEveryCell(d);
        size_t at = d.text.size();
        d.text.resize(at + bytes);
        for (const QByteArrayView t : texts) {
            if (!t.isEmpty())
                std::memcpy(d.text.data() + at, t.data(), size_t(t.size()));
            // With 10 bytes already held, the texts "ab", "" and "c" get the spans 10/2, 12/0 and
            // 12/1.
            d.spans.push_back(TextSpan{quint32(at), quint32(t.size())});
            at += size_t(t.size());
        }
    } else if (!d.spans.empty()) { // every text empty, in a column that holds spans
        // A column without spans skips this as well and stays in that form, since its new cells
        // are empty too.
        d.spans.resize(d.spans.size() + texts.size(), TextSpan{quint32(d.text.size()), 0});
    }
    growBy(d, texts.size(), [&](size_t i) { return emptyIsNull && texts[i].isEmpty(); });
}

void Column::appendNumbers(const std::vector<std::optional<qint64>> &values)
{
    Q_ASSERT(!isText() && !isFloat());
    Data &d = writable();
    // A missing value still takes a place, holding 0, so that cell numbers and vector positions
    // agree; growBy marks it null.
    for (const std::optional<qint64> &v : values)
        d.numbers.push_back(v.value_or(0));
    growBy(d, values.size(), [&](size_t i) { return !values[i]; });
}

static TextSpan appendUtf16(std::string &buffer, QStringView text)
{
    const size_t start = buffer.size();
    // Codes, flags and most names are ASCII: their bytes are their characters.
    if (text.size() <= 64 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        // Checked before the buffer grows, so that the start and the length both fit the 32 bits
        // of a span.
        if (qsizetype(start) + text.size() > qsizetype(std::numeric_limits<quint32>::max()))
            refuseLongColumnTexts();
        buffer.resize(start + size_t(text.size()));
        char *out = buffer.data() + start;
        for (QChar c : text)
            *out++ = char(c.unicode());
        return TextSpan{quint32(start), quint32(text.size())};
    }
    QStringEncoder encoder(QStringConverter::Utf8);
    // This is the room for the worst case, and the size limit is tested against it. The buffer
    // grows to that room, then is cut back to where the encoder stopped.
    const qsizetype room = encoder.requiredSpace(text.size());
    if (qsizetype(start) + room > qsizetype(std::numeric_limits<quint32>::max()))
        refuseLongColumnTexts();
    buffer.resize(start + size_t(room));
    char *end = encoder.appendToBuffer(buffer.data() + start, text);
    buffer.resize(size_t(end - buffer.data()));
    return TextSpan{quint32(start), quint32(buffer.size() - start)};
}

void Column::appendText(QStringView text)
{
    Data &d = writable();
    // Must come before the new span is added: the older cells need theirs first, or the new one
    // would stand at the wrong index.
    spanEveryCell(d);
    d.spans.push_back(appendUtf16(d.text, text));
    grow(d, false);
}

void Column::appendFloat(double value)
{
    Data &d = writable();
    d.floats.push_back(value);
    grow(d, false);
}

void Column::appendValue(const QVariant &v)
{
    if (!v.isValid()) {
        appendNull();
        return;
    }
    switch (kind_) {
    case FieldKind::Integer:
        appendNumber(v.toLongLong());
        break;
    case FieldKind::Boolean:
        appendNumber(v.toBool() ? 1 : 0);
        break;
    case FieldKind::DateTime:
        appendNumber(packDateTime(v.toDateTime()));
        break;
    case FieldKind::Float:
        appendFloat(v.toDouble());
        break;
    default: {
        QString spare;
        appendText(QStringView(textOf(v, spare)));
    }
    }
}

void Column::appendCell(const Column &from, qsizetype j)
{
    // The value is read by this column's kind, so `from` must keep its cells in the same storage.
    // A null goes through appendNull, which leaves a text column without spans as it is.
    if (from.isNull(j))
        appendNull();
    else if (isText())
        appendText(from.text(j).data(), from.text(j).size());
    else if (isFloat())
        appendFloat(from.floating(j));
    else
        appendNumber(from.number(j));
}

void Column::setValue(qsizetype i, const QVariant &v)
{
    Data &d = writable();
    // Marking null creates the bitmap when needed, and clearing a mark in a column without one
    // does nothing. The cell must already exist, as the size does not change here.
    markNull(d, i, !v.isValid());
    switch (kind_) {
    case FieldKind::Integer:
        d.numbers[size_t(i)] = v.isValid() ? v.toLongLong() : 0;
        break;
    case FieldKind::Boolean:
        d.numbers[size_t(i)] = v.isValid() && v.toBool() ? 1 : 0;
        break;
    case FieldKind::DateTime:
        d.numbers[size_t(i)] = v.isValid() ? packDateTime(v.toDateTime()) : 0;
        break;
    case FieldKind::Float:
        d.floats[size_t(i)] = v.isValid() ? v.toDouble() : 0.0;
        break;
    default:
        spanEveryCell(d);
        if (v.isValid()) {
            QString spare;
            // The new bytes go to the end of the buffer and the cell points to them; the old bytes
            // stay there unused, so repeated edits make the buffer grow.
            d.spans[size_t(i)] = appendUtf16(d.text, textOf(v, spare));
        } else {
            d.spans[size_t(i)] = TextSpan{quint32(d.text.size()), 0};
        }
    }
}

void Column::setCell(qsizetype i, const Column &from, qsizetype j)
{
    const bool null = from.isNull(j);
    Data &d = writable();
    markNull(d, i, null);
    if (isText()) {
        const QByteArrayView bytes = null ? QByteArrayView() : from.text(j);
        // `from` may be this very column: its bytes are copied before the buffer grows.
        const std::string copy(bytes.data(), size_t(bytes.size()));
        spanEveryCell(d);
        d.spans[size_t(i)] = appendBytes(d.text, copy.data(), qsizetype(copy.size()));
    } else if (isFloat()) {
        d.floats[size_t(i)] = null ? 0.0 : from.floating(j);
    } else {
        d.numbers[size_t(i)] = null ? 0 : from.number(j);
    }
}

void Column::truncate(qsizetype n)
{
    // Asking for the present size or more changes nothing and leaves shared contents shared.
    if (n >= size())
        return;
    Data &d = writable();
    if (isText() && !d.spans.empty()) {
        d.text.resize(d.spans[size_t(n)].start);
        d.spans.resize(size_t(n));
    } else if (isFloat()) {
        d.floats.resize(size_t(n));
    } else {
        d.numbers.resize(size_t(n));
    }
    d.size = n;
    if (!d.nulls.empty()) {
        d.nulls.resize(size_t((n + 7) / 8));
        // For n = 10 the mask is (1 << 2) - 1 = 3, which keeps the bits of cells 8 and 9. A bit
        // left beyond them would make a later appended value read as null, because appending a
        // value does not clear bits.
        if (n % 8)
            d.nulls.back() = char(d.nulls.back() & ((1 << (n % 8)) - 1));
    }
}

// ---- Columns ----

Columns::Columns(const QVector<FieldDef> &fields, qsizetype reserveRows)
{
    columns_.reserve(fields.size());
    for (const FieldDef &f : fields)
        columns_.push_back(Column(f.kind, reserveRows));
}

Columns::Columns(QVector<Column> columns, qsizetype rows) : columns_(std::move(columns)), rows_(rows)
{
    // Rows are read by one index across all columns, so a shorter column would be read past its
    // end.
    for (const Column &c : columns_)
        if (c.size() != rows)
            throw DataSetError(
                QStringLiteral("Uma coluna do pacote de dados tem %1 valores para %2 linhas.").arg(c.size()).arg(rows));
}

QVector<QVariant> Columns::row(qsizetype row) const
{
    QVector<QVariant> values;
    values.reserve(columns_.size());
    for (const Column &c : columns_)
        values.push_back(c.value(row));
    return values;
}

void Columns::appendRow(const QVector<QVariant> &values)
{
    // `values` must hold an entry for each column. The row is counted after the columns have
    // grown.
    for (int c = 0; c < columns_.size(); ++c)
        columns_[c].appendValue(values[c]);
    ++rows_;
}

Columns Columns::gather(const std::vector<qsizetype> &rows) const
{
    Columns out;
    out.columns_.reserve(columns_.size());
    for (const Column &c : columns_) {
        Column picked(c.kind(), qsizetype(rows.size()));
        // Cells are copied one by one, so rows may repeat or change order: {2, 0, 2} gives three
        // rows, the first and last alike. Each index must be an existing row.
        for (qsizetype r : rows)
            picked.appendCell(c, r);
        out.columns_.push_back(std::move(picked));
    }
    out.rows_ = qsizetype(rows.size());
    return out;
}

Columns Columns::select(const QVector<int> &columns) const
{
    Columns out;
    out.columns_.reserve(columns.size());
    // Copying a Column shares its cells, so this costs no cell copies until one side is written.
    for (int c : columns)
        out.columns_.push_back(columns_[c]);
    // Set from the source and not from the columns, so that a selection of no columns keeps the
    // row count.
    out.rows_ = rows_;
    return out;
}

bool Columns::operator==(const Columns &other) const
{
    if (rows_ != other.rows_ || columns_.size() != other.columns_.size())
        return false;
    for (int c = 0; c < columns_.size(); ++c) {
        // Kinds must agree before cells are compared, since sameCell reads both columns by the
        // kind of the first.
        if (columns_[c].kind() != other.columns_[c].kind())
            return false;
        for (qsizetype r = 0; r < rows_; ++r)
            if (!columns_[c].sameCell(r, other.columns_[c], r))
                return false;
    }
    return true;
}

} // namespace ds
