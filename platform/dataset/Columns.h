#pragma once

#include "platform/dataset/FieldDef.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QVariant>
#include <QVector>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ds {

// A wall-clock date-time as one number: julian_day * 86,400,000 + msecs_of_day. No time zone
// takes part, so packing and unpacking never look one up.
constexpr qint64 MsecsPerDay = 86400000;
constexpr qint64 MaxJulianDay = 5373484;
qint64 packDateTime(const QDateTime &value);
QDateTime unpackDateTime(qint64 packed); // a packed value outside 0..MaxJulianDay days is the caller's fault
inline bool isPackedDateTime(qint64 packed)
{
    return packed >= 0 && packed < (MaxJulianDay + 1) * MsecsPerDay;
}

// Throws DataSetError: a column's texts are addressed by 32-bit offsets.
[[noreturn]] void refuseLongColumnTexts();

// Where one text cell lies in its column's byte buffer.
struct TextSpan {
    quint32 start = 0;
    quint32 length = 0;
};

// The values of one field, cell by cell. Texts are UTF-8 bytes in one buffer with a span per cell
// (an edit appends the new bytes and repoints the cell); integers, booleans and date-times are
// 64-bit numbers; floats are doubles. Null cells are marked in a bitmap (bit i % 8 of byte i / 8),
// empty while no cell is null, and hold a placeholder (an empty text, 0). A text column whose every
// text is empty (a column of nulls, as a month's approvals are before the first) may hold no span
// at all: its first write gives every cell its span.
//
// Copies share their contents; the first write to a shared copy copies it.
class Column {
public:
    struct Data {
        std::string text;
        std::vector<TextSpan> spans; // one per cell, or none when every text is empty
        std::vector<qint64> numbers;
        std::vector<double> floats;
        std::string nulls;
        qsizetype size = 0;
    };

    explicit Column(FieldKind kind = FieldKind::String, qsizetype reserve = 0);
    // A column from its parts, as read from the wire; the parts' shape is the caller's to check.
    Column(FieldKind kind, Data parts);

    FieldKind kind() const { return kind_; }
    // The same contents under another text kind (a text column read as a long text, and back).
    Column asTextKind(FieldKind kind) const;
    qsizetype size() const { return d_->size; }
    bool isText() const { return isTextKind(kind_); }
    bool isFloat() const { return kind_ == FieldKind::Float; }

    bool isNull(qsizetype i) const
    {
        return !d_->nulls.empty() && (uchar(d_->nulls[size_t(i / 8)]) >> (i % 8)) & 1;
    }
    QByteArrayView text(qsizetype i) const
    {
        if (d_->spans.empty())
            return QByteArrayView(d_->text.data(), 0);
        const TextSpan s = d_->spans[size_t(i)];
        return QByteArrayView(d_->text.data() + s.start, qsizetype(s.length));
    }
    qint64 number(qsizetype i) const { return d_->numbers[size_t(i)]; }
    double floating(qsizetype i) const { return d_->floats[size_t(i)]; }
    // The cell as the data set shows it: QString, qlonglong, double, bool, QDateTime, or null.
    QVariant value(qsizetype i) const;
    // Whether the cell holds `v` (a value of the stored type, or null).
    bool holds(qsizetype i, const QVariant &v) const;
    bool sameCell(qsizetype i, const Column &other, qsizetype j) const;
    // Whether some text takes more than `bytes` bytes.
    bool hasTextLongerThan(qsizetype bytes) const;
    // Whether both hold the very same contents (neither written since one was copied from the other).
    bool sharesWith(const Column &other) const { return d_ == other.d_; }

    // Inline, as the appends below: a query's rows pass through here cell by cell. A null in a
    // text column still held with no spans keeps it so.
    void appendNull()
    {
        Data &d = writable();
        if (isText()) {
            if (!d.spans.empty())
                d.spans.push_back(TextSpan{quint32(d.text.size()), 0});
        } else if (isFloat()) {
            d.floats.push_back(0.0);
        } else {
            d.numbers.push_back(0);
        }
        grow(d, true);
    }
    void appendText(const char *utf8, qsizetype bytes)
    {
        Data &d = writable();
        spanEveryCell(d);
        d.spans.push_back(appendBytes(d.text, utf8, bytes));
        grow(d, false);
    }
    void appendText(QStringView text);
    void appendNumber(qint64 value)
    {
        Data &d = writable();
        d.numbers.push_back(value);
        grow(d, false);
    }
    void appendFloat(double value);
    // A whole run of cells at once, as many appends of the kinds above would leave them, with
    // the buffers enlarged once: a text per view (a view with no data an empty text), an empty
    // one Null when `emptyIsNull`; a number per value, none Null.
    void appendTexts(const std::vector<QByteArrayView> &texts, bool emptyIsNull);
    void appendNumbers(const std::vector<std::optional<qint64>> &values);
    // `v` must be null or of the stored type.
    void appendValue(const QVariant &v);
    void appendCell(const Column &from, qsizetype j);

    void setValue(qsizetype i, const QVariant &v);
    void setCell(qsizetype i, const Column &from, qsizetype j);

    // Keeps the first `n` cells.
    void truncate(qsizetype n);

    const Data &data() const { return *d_; }

private:
    Data &writable()
    {
        if (d_.use_count() > 1)
            detach();
        return *d_;
    }
    void detach();
    // Gives every cell of a text column held with no spans its (empty) span, before a write.
    static void spanEveryCell(Data &d)
    {
        if (d.spans.size() != size_t(d.size))
            d.spans.resize(size_t(d.size));
    }
    // Appends the bytes to a column's text buffer; the span they take there.
    static TextSpan appendBytes(std::string &buffer, const char *utf8, qsizetype bytes)
    {
        if (qsizetype(buffer.size()) + bytes > qsizetype(std::numeric_limits<quint32>::max()))
            refuseLongColumnTexts();
        const TextSpan span{quint32(buffer.size()), quint32(bytes)};
        buffer.append(utf8, size_t(bytes));
        return span;
    }
    // Sets or clears cell i's bit, the bitmap made for the column's cells at its first null.
    static void markNull(Data &d, qsizetype i, bool null)
    {
        if (d.nulls.empty()) {
            if (!null)
                return;
            d.nulls.assign(size_t((d.size + 7) / 8), '\0');
        }
        char &byte = d.nulls[size_t(i / 8)];
        byte = null ? char(byte | (1 << (i % 8))) : char(byte & ~(1 << (i % 8)));
    }
    // Counts in `count` cells appended last, `isNull(i)` telling whether the i-th of them is null.
    template <typename IsNull> static void growBy(Data &d, size_t count, IsNull isNull);
    // Counts in the cell appended last, its bit in the null bitmap set when it is null.
    static void grow(Data &d, bool null)
    {
        const qsizetype i = d.size++;
        if (!d.nulls.empty() && i % 8 == 0)
            d.nulls.push_back('\0');
        if (null)
            markNull(d, i, true);
    }

    FieldKind kind_;
    std::shared_ptr<Data> d_;
};

// The values of a table, one column per field, every column as long as the table.
class Columns {
public:
    Columns() = default;
    explicit Columns(const QVector<FieldDef> &fields, qsizetype reserveRows = 0);
    // Columns all `rows` long; throws DataSetError otherwise.
    explicit Columns(QVector<Column> columns, qsizetype rows);

    int count() const { return int(columns_.size()); }
    qsizetype rowCount() const { return rows_; }
    const Column &operator[](int c) const { return columns_[c]; }
    Column &column(int c) { return columns_[c]; }
    QVariant value(qsizetype row, int c) const { return columns_[c].value(row); }
    QVector<QVariant> row(qsizetype row) const;

    // One row of values, each null or of its column's stored type.
    void appendRow(const QVector<QVariant> &values);
    // Called by whoever appended a cell to every column itself.
    void rowAppended() { ++rows_; }

    // The rows at `rows`, in that order.
    Columns gather(const std::vector<qsizetype> &rows) const;
    // The columns at `columns`, in that order, sharing their contents.
    Columns select(const QVector<int> &columns) const;

    bool operator==(const Columns &other) const;

private:
    QVector<Column> columns_;
    qsizetype rows_ = 0;
};

} // namespace ds
