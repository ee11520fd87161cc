#pragma once

#include "platform/dataset/Columns.h"
#include "platform/dataset/DataPacket.h"
#include "platform/dataset/FieldDef.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>
#include <vector>

namespace ds {

// Fills a packet of loaded rows cell by cell, straight from a query: cells are appended in field
// order, and endRow() closes each row. A cell of a kind its field does not store, a text longer
// than its field's declared size, a cell past the last field, or a row closed short throws
// DataSetError and drops the open row; the rows closed before stay as they were. A packet built
// here never holds a value its reader would have to cut.
//   PacketBuilder b(fields, expected);
//   while (next) { b.appendText(code); b.appendInteger(n); b.endRow(); }
//   DataPacket packet = b.finish();
class PacketBuilder {
public:
    explicit PacketBuilder(QVector<FieldDef> fields, int expectedRows = 0);

    // The appends a query's rows take cell by cell are inline.
    void appendNull()
    {
        requireCell(true, nullptr);
        columns_.column(cells_++).appendNull();
    }
    void appendText(const char *utf8, qsizetype bytes)
    {
        requireCell(isTextKind(nextKind()), "um texto");
        // A text of no more bytes than the field has characters fits, whatever its characters.
        if (bytes > fields_[cells_].size && fields_[cells_].size > 0)
            requireFits(QString::fromUtf8(utf8, bytes));
        columns_.column(cells_++).appendText(utf8, bytes);
    }
    void appendText(const QString &text);
    void appendInteger(qint64 value);
    void appendFloat(double value);
    void appendBoolean(bool value);
    // A wall-clock date-time as julian_day * 86,400,000 + msecs_of_day.
    void appendDateTime(qint64 packed)
    {
        requireCell(nextKind() == FieldKind::DateTime, "uma data");
        if (!isPackedDateTime(packed))
            refuseDate();
        columns_.column(cells_++).appendNumber(packed);
    }
    void appendDateTime(const QDateTime &value);
    // Any value of the field's stored type, or null.
    void appendValue(const QVariant &value);
    void endRow();

    int rowCount() const;
    // The packet of the rows closed so far; the builder is left empty.
    DataPacket finish();

private:
    // The kind of the field the next cell goes to. Past the last field it is any kind:
    // requireCell() refuses that cell before its kind matters.
    FieldKind nextKind() const { return cells_ < fields_.size() ? fields_[cells_].kind : FieldKind::String; }
    // `what` names the cell in a refusal, in UTF-8.
    void requireCell(bool fits, const char *what)
    {
        if (cells_ >= fields_.size() || !fits)
            refuseCell(QString::fromUtf8(what));
    }
    [[noreturn]] void refuseCell(const QString &what);
    [[noreturn]] void refuseDate();
    // Refuses a text longer than the next cell's field declares.
    void requireFits(const QString &text);
    // Drops the open row's cells and throws DataSetError.
    [[noreturn]] void fail(const QString &message);

    QVector<FieldDef> fields_;
    Columns columns_;
    int cells_ = 0; // cells appended to the open row
};

// Fills the column of one field cell by cell, with the checks PacketBuilder makes of each cell,
// for a packet built of columns filled side by side (see packetOfColumns): a grid of ten
// thousand rows and more is filled this way, each cell straight into its column, with no row to
// keep track of. A refused cell throws DataSetError and leaves the column as it was.
class ColumnFiller {
public:
    explicit ColumnFiller(FieldDef field, qsizetype expectedRows = 0);

    void appendNull() { column_.appendNull(); }
    void appendText(const char *utf8, qsizetype bytes)
    {
        if (!text_)
            refuseCell("um texto");
        // A text of no more bytes than the field has characters fits, whatever its characters.
        if (bytes > field_.size && field_.size > 0)
            requireFits(utf8, bytes, column_.size());
        column_.appendText(utf8, bytes);
    }
    // A wall-clock date-time as julian_day * 86,400,000 + msecs_of_day.
    void appendDateTime(qint64 packed)
    {
        if (field_.kind != FieldKind::DateTime)
            refuseCell("uma data");
        if (!isPackedDateTime(packed))
            refuseDate(column_.size());
        column_.appendNumber(packed);
    }
    // A run of cells at once, as the appends above one by one would leave the column, and with
    // their checks (a refusal names the row of its cell and appends nothing): a text per view (a
    // view with no data an empty text), an empty one Null when `emptyIsNull`; a date-time per
    // value, none Null.
    void appendTexts(const std::vector<QByteArrayView> &texts, bool emptyIsNull = false);
    void appendDateTimes(const std::vector<std::optional<qint64>> &values);

    const FieldDef &field() const { return field_; }
    qsizetype rowCount() const { return column_.size(); }
    // The column of the cells appended so far; the filler is left empty.
    Column finish();

private:
    // `what` names the cell in a refusal, in UTF-8.
    [[noreturn]] void refuseCell(const char *what) const;
    [[noreturn]] void refuseDate(qsizetype row) const;
    void requireFits(const char *utf8, qsizetype bytes, qsizetype row) const;

    FieldDef field_;
    bool text_; // whether the field is of a text kind
    Column column_;
};

// A packet of loaded rows, nothing pending, of columns filled side by side: one filler per
// field, in the fields' order. Throws DataSetError when the fillers hold unequal counts of cells.
DataPacket packetOfColumns(std::vector<ColumnFiller> &fillers);

} // namespace ds
