/*
 * Builds packets of loaded rows, either row by row or from columns filled one by one. In the row
 * way, cells_ counts the cells of the open row and so names the field the next append goes to;
 * endRow() sets it back to 0 and counts the row. A refused cell ends in fail(), which cuts the
 * columns back to the closed rows before it throws. In the column way each filler checks and fills
 * one column, and packetOfColumns() joins them. Both ways word their refusals with the same
 * helpers, which count rows from 1 in the message.
 */
#include "platform/dataset/PacketBuilder.h"

#include "platform/dataset/DataSetError.h"

#include <utility>

namespace ds {

// The columns are built from the member fields_, since the parameter has been moved from by then.
PacketBuilder::PacketBuilder(QVector<FieldDef> fields, int expectedRows)
    : fields_(std::move(fields)), columns_(fields_, expectedRows)
{
}

namespace {

// The refusals of a cell of row `row` (from 0) in `field`.
QString wrongKind(qsizetype row, const QString &what, const FieldDef &field)
{
    return QStringLiteral("A linha %1 do pacote de dados traz %2 no campo de %3 '%4'.")
        .arg(row + 1)
        .arg(what, fieldKindName(field.kind), field.name);
}

QString invalidDate(qsizetype row, const FieldDef &field)
{
    return QStringLiteral("A linha %1 do pacote de dados traz uma data inválida no campo '%2'.")
        .arg(row + 1)
        .arg(field.name);
}

// Empty when the text fits the field.
QString tooLong(qsizetype row, const QString &text, const FieldDef &field)
{
    // A size of 0 or less sets no limit. Lengths are in UTF-16 units, so a character outside the
    // basic plane counts as two.
    if (field.size <= 0 || text.size() <= field.size)
        return {};
    constexpr int quoted = 40; // of the text, so that a refusal does not grow with it
    return QStringLiteral("A linha %1 do pacote de dados traz no campo '%2' o texto '%3', de %4 caracteres: o campo "
                          "tem %5.")
        .arg(row + 1)
        .arg(field.name, text.size() > quoted ? text.left(quoted) + QStringLiteral("…") : text)
        .arg(text.size())
        .arg(field.size);
}

} // namespace

void PacketBuilder::refuseCell(const QString &what)
{
    // Tested first because past the last field there is no fields_[cells_] to name.
    if (cells_ >= fields_.size())
        fail(QStringLiteral("A linha %1 do pacote de dados tem mais valores que os %2 campos.")
                 .arg(columns_.rowCount() + 1)
                 .arg(fields_.size()));
    fail(wrongKind(columns_.rowCount(), what, fields_[cells_]));
}

void PacketBuilder::refuseDate()
{
    fail(invalidDate(columns_.rowCount(), fields_[cells_]));
}

void PacketBuilder::requireFits(const QString &text)
{
    const QString refusal = tooLong(columns_.rowCount(), text, fields_[cells_]);
    if (!refusal.isEmpty())
        fail(refusal);
}

void PacketBuilder::fail(const QString &message)
{
    // Only the first cells_ columns hold a cell of the open row. With 5 rows closed and 2 cells
    // appended, columns 0 and 1 are cut from 6 cells to 5, so that all columns are level again.
    for (int f = 0; f < cells_; ++f)
        columns_.column(f).truncate(columns_.rowCount());
    cells_ = 0;
    throw DataSetError(message);
}

void PacketBuilder::appendText(const QString &text)
{
    requireCell(isTextKind(nextKind()), "um texto");
    requireFits(text);
    columns_.column(cells_++).appendText(QStringView(text));
}

void PacketBuilder::appendInteger(qint64 value)
{
    requireCell(nextKind() == FieldKind::Integer, "um inteiro");
    columns_.column(cells_++).appendNumber(value);
}

void PacketBuilder::appendFloat(double value)
{
    requireCell(nextKind() == FieldKind::Float, "um número real");
    columns_.column(cells_++).appendFloat(value);
}

void PacketBuilder::appendBoolean(bool value)
{
    requireCell(nextKind() == FieldKind::Boolean, "um valor lógico");
    columns_.column(cells_++).appendNumber(value ? 1 : 0);
}

void PacketBuilder::appendDateTime(const QDateTime &value)
{
    if (!value.isValid()) {
        // An invalid date becomes Null instead of a refusal. The kind is checked here because
        // appendNull() accepts a field of any kind.
        requireCell(nextKind() == FieldKind::DateTime, "uma data");
        appendNull();
        return;
    }
    appendDateTime(packDateTime(value));
}

void PacketBuilder::appendValue(const QVariant &value)
{
    if (cells_ >= fields_.size() || !fields_[cells_].accepts(value))
        refuseCell(QStringLiteral("um valor do tipo %1").arg(QLatin1String(value.typeName())));
    // The cast reads the string in place without a conversion, which holds only because the
    // metatype was found to be exactly QString.
    if (isTextKind(fields_[cells_].kind) && value.metaType() == QMetaType::fromType<QString>())
        requireFits(*static_cast<const QString *>(value.constData()));
    columns_.column(cells_++).appendValue(value);
}

void PacketBuilder::endRow()
{
    // The appends refuse a cell past the last field, so a mismatch here means a row closed short.
    if (cells_ != fields_.size())
        fail(QStringLiteral("A linha %1 do pacote de dados tem %2 valores para %3 campos.")
                 .arg(columns_.rowCount() + 1)
                 .arg(cells_)
                 .arg(fields_.size()));
    cells_ = 0;
    columns_.rowAppended();
}

int PacketBuilder::rowCount() const
{
    return int(columns_.rowCount());
}

DataPacket PacketBuilder::finish()
{
    for (int f = 0; f < cells_; ++f) // an open row is not one of the rows closed
        columns_.column(f).truncate(columns_.rowCount());
    DataPacket packet(fields_, std::move(columns_), {}, {}, {});
    // The old columns were moved into the packet; fresh ones over the same fields let the builder
    // be filled again.
    columns_ = Columns(fields_);
    cells_ = 0;
    return packet;
}

// The kind is read from field_, not from the moved parameter, which relies on field_ being
// declared before text_ and column_.
ColumnFiller::ColumnFiller(FieldDef field, qsizetype expectedRows)
    : field_(std::move(field)), text_(isTextKind(field_.kind)), column_(field_.kind, expectedRows)
{
}

void ColumnFiller::refuseCell(const char *what) const
{
    throw DataSetError(wrongKind(column_.size(), QString::fromUtf8(what), field_));
}

void ColumnFiller::refuseDate(qsizetype row) const
{
    throw DataSetError(invalidDate(row, field_));
}

void ColumnFiller::requireFits(const char *utf8, qsizetype bytes, qsizetype row) const
{
    // Decoding gives the true length: "ação" has 6 bytes but 4 characters, so it still fits a
    // field of size 4.
    const QString refusal = tooLong(row, QString::fromUtf8(utf8, bytes), field_);
    if (!refusal.isEmpty())
        throw DataSetError(refusal);
}

void ColumnFiller::appendTexts(const std::vector<QByteArrayView> &texts, bool emptyIsNull)
{
    if (!text_)
        refuseCell("um texto");
    // A text of no more bytes than the field has characters fits, whatever its characters.
    if (const qsizetype size = field_.size; size > 0)
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i].size() > size)
                requireFits(texts[i].data(), texts[i].size(), column_.size() + qsizetype(i));
    column_.appendTexts(texts, emptyIsNull);
}

void ColumnFiller::appendDateTimes(const std::vector<std::optional<qint64>> &values)
{
    if (field_.kind != FieldKind::DateTime)
        refuseCell("uma data");
    // Values without a date skip the range check.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] && !isPackedDateTime(*values[i]))
            refuseDate(column_.size() + qsizetype(i));
    column_.appendNumbers(values);
}

Column ColumnFiller::finish()
{
    return std::exchange(column_, Column(field_.kind));
}

DataPacket packetOfColumns(std::vector<ColumnFiller> &fillers)
{
    QVector<FieldDef> fields;
    QVector<Column> columns;
    fields.reserve(qsizetype(fillers.size()));
    columns.reserve(qsizetype(fillers.size()));
    // Read before the loop, because finish() empties each filler. The first filler's count stands
    // for all of them.
    const qsizetype rows = fillers.empty() ? 0 : fillers.front().rowCount();
    for (ColumnFiller &f : fillers) {
        fields.push_back(f.field());
        columns.push_back(f.finish());
    }
    return DataPacket(fields, Columns(std::move(columns), rows), {}, {}, {});
}

} // namespace ds
