/*
 * Turns a protobuf DataPacketMessage into a ds::DataPacket and back, and compares two packets.
 * decodePacket reads the field definitions first, because their kinds decide how the columns,
 * loaded rows and changes after them are read; what its helpers find wrong goes to refuse, which
 * throws, so no half-built packet gets out. encodePacket writes the same parts from the packet's
 * values, with the write helpers mirroring the read helpers. difference and holdsCanonicalColumns
 * only inspect finished packets, the first through their values, the second through the columns'
 * storage. The functions share constants but no changing state.
 */
#include "fuzz/ProtobufPacketCodec.h"

#include "platform/dataset/DataSetError.h"
#include "platform/rpc/Wire.h"

#include <QtGlobal>
#include <bit>
#include <cstring>

namespace reference {

namespace {

namespace w = rpc::wire;
using ds::FieldKind;

constexpr qint64 MsecsPerDay = 86'400'000;
constexpr qint64 DaysInCalendar = 5'373'485; // Julian days 0 to 5,373,484
// The limit itself is accepted, and readFields applies it to fields of every kind, not just to
// texts.
constexpr int MaxTextFieldSize = 1 << 20;

// Being noreturn, it can end functions such as fieldKind and readCell, which have no value to give
// for unknown input.
[[noreturn]] void refuse(const QString &why)
{
    throw Refused(why.toStdString());
}

// Decodes one code point at a time: no overlong form, no surrogate, nothing past U+10FFFF.
bool isUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = uchar(text[i]);
        // The lead byte's top bits give the length. 0 marks a byte that cannot start a character:
        // a continuation byte (0x80 to 0xBF) or one from 0xF8 up.
        const int length = lead < 0x80             ? 1
                           : (lead & 0xE0) == 0xC0 ? 2
                           : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4
                                                   : 0;
        // i is below the size here, so the subtraction cannot wrap; it catches a character cut off
        // by the end of the text.
        if (length == 0 || text.size() - i < size_t(length))
            return false;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length; ++k) {
            const auto next = uchar(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length, indexed by that length. E0 9F BF decodes
        // to 0x7FF, below the 0x800 that three bytes start at, so it is refused as overlong.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return false;
        i += size_t(length);
    }
    return true;
}

FieldKind fieldKind(int onWire)
{
    switch (onWire) {
    case w::FIELD_TEXT:
        return FieldKind::String;
    case w::FIELD_FIXED_TEXT:
        return FieldKind::FixedString;
    case w::FIELD_DATE_TIME:
        return FieldKind::DateTime;
    case w::FIELD_INTEGER:
        return FieldKind::Integer;
    case w::FIELD_FLOAT:
        return FieldKind::Float;
    case w::FIELD_BOOLEAN:
        return FieldKind::Boolean;
    case w::FIELD_LONG_TEXT:
        return FieldKind::Memo;
    }
    refuse(QStringLiteral("unknown field kind %1").arg(onWire));
}

// The inverse of fieldKind; a new kind has to be added to both switches.
w::FieldKind wireKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String:
        return w::FIELD_TEXT;
    case FieldKind::FixedString:
        return w::FIELD_FIXED_TEXT;
    case FieldKind::DateTime:
        return w::FIELD_DATE_TIME;
    case FieldKind::Integer:
        return w::FIELD_INTEGER;
    case FieldKind::Float:
        return w::FIELD_FLOAT;
    case FieldKind::Boolean:
        return w::FIELD_BOOLEAN;
    case FieldKind::Memo:
        return w::FIELD_LONG_TEXT;
    }
    return w::FIELD_TEXT;
}

bool isText(FieldKind kind)
{
    return kind == FieldKind::String || kind == FieldKind::FixedString || kind == FieldKind::Memo;
}

// The packed form is the Julian day times the milliseconds of a day, plus the time of day.
// 210,866,806,800,000 splits into day 2,440,588 and 3,600,000 ms, which is 1970-01-01 at 01:00.
// The range check comes first, so that the remainder is not negative and the day is one the
// calendar has.
QVariant dateTime(qint64 packed)
{
    if (packed < 0 || packed >= DaysInCalendar * MsecsPerDay)
        refuse(QStringLiteral("date-time %1 out of range").arg(packed));
    return QDateTime(QDate::fromJulianDay(packed / MsecsPerDay),
                     QTime::fromMSecsSinceStartOfDay(int(packed % MsecsPerDay)));
}

// Takes the date and time as they read, with no conversion to UTC. Callers keep Nulls away from
// it, because an invalid date has no Julian day to multiply.
qint64 packed(const QDateTime &value)
{
    return value.date().toJulianDay() * MsecsPerDay + value.time().msecsSinceStartOfDay();
}

QVector<ds::FieldDef> readFields(const w::DataPacketMessage &m)
{
    QVector<ds::FieldDef> fields;
    for (const w::FieldDefinition &d : m.fields()) {
        ds::FieldDef f;
        f.name = QString::fromStdString(d.name());
        if (f.name.isEmpty())
            refuse(QStringLiteral("a field without a name"));
        f.kind = fieldKind(d.kind());
        // A size out of range refuses the packet, while a display width is only brought into
        // range: 12000 becomes 10000 and -5 becomes 0.
        if (d.size() < 0 || d.size() > MaxTextFieldSize)
            refuse(QStringLiteral("field size %1").arg(d.size()));
        f.size = d.size();
        f.displayLabel = QString::fromStdString(d.display_label());
        f.displayWidth = qBound(0, d.display_width(), 10000);
        // The wire carries the opposite flag, so a definition that leaves it out describes a
        // visible field.
        f.visible = !d.hidden();
        f.readOnly = d.read_only();
        f.editMask = QString::fromStdString(d.edit_mask());
        // Bits other than these three are dropped without a refusal.
        f.providerFlags = d.provider_flags() & (ds::pfInUpdate | ds::pfInWhere | ds::pfInKey);
        fields.push_back(f);
    }
    return fields;
}

// The values of column `c`, one per row, after checking its shape.
QVector<QVariant> readColumn(const w::Column &c, const ds::FieldDef &field, int rows)
{
    const size_t n = size_t(rows);
    // The bitmap is either absent, meaning no Nulls, or has one bit per row rounded up to whole
    // bytes: 9 rows need exactly 2 bytes.
    if (!c.nulls().empty() && c.nulls().size() != (n + 7) / 8)
        refuse(QStringLiteral("column %1: a Null bitmap of %2 bytes").arg(field.name).arg(c.nulls().size()));
    const FieldKind kind = field.kind;
    // The list of the column's own kind must hold one value per row, Null rows included, and the
    // lists of the other kinds must be empty. The loop over the rows relies on this when it
    // indexes them without further checks.
    const auto expect = [&](size_t count, bool own) {
        if (count != (own ? n : 0))
            refuse(QStringLiteral("column %1: %2 values of one kind for %3 rows").arg(field.name).arg(count).arg(n));
    };
    expect(size_t(c.text_lengths_size()), isText(kind));
    expect(size_t(c.integers_size()), kind == FieldKind::Integer);
    expect(size_t(c.date_times_size()), kind == FieldKind::DateTime);
    expect(size_t(c.floats_size()), kind == FieldKind::Float);
    expect(size_t(c.booleans_size()), kind == FieldKind::Boolean);
    if (!isText(kind) && !c.text_data().empty())
        refuse(QStringLiteral("column %1: texts in a column of another kind").arg(field.name));
    std::vector<std::string_view> texts;
    if (isText(kind)) {
        // The texts lie end to end, and the lengths cut them apart: 2, 0, 3 over "abcde" give
        // "ab", "" and "cde". The sum is kept in 64 bits so that adding a 32-bit length cannot
        // wrap round and pass the check. The views point into the message, which outlives them.
        quint64 start = 0;
        for (const uint32_t length : c.text_lengths()) {
            if (start + length > c.text_data().size())
                refuse(QStringLiteral("column %1: text lengths past the texts").arg(field.name));
            texts.push_back(std::string_view(c.text_data()).substr(size_t(start), length));
            start += length;
        }
        if (start != c.text_data().size())
            refuse(QStringLiteral("column %1: text lengths short of the texts").arg(field.name));
        // Each text is checked by itself, since a character split between two neighbours would
        // look whole in the joined bytes. Texts under Null rows are checked too.
        for (const std::string_view text : texts)
            if (!isUtf8(text))
                refuse(QStringLiteral("column %1: a text that is not UTF-8").arg(field.name));
    }
    QVector<QVariant> values;
    for (int r = 0; r < rows; ++r) {
        // The lowest bit comes first: row 10 is bit 2 of byte 1. A set bit means Null.
        const bool null = !c.nulls().empty() && (uchar(c.nulls()[size_t(r / 8)]) >> (r % 8)) & 1;
        if (kind == FieldKind::DateTime)
            dateTime(c.date_times(r)); // checked on every row, Null or not
        if (null)
            values.push_back(QVariant());
        else if (isText(kind))
            values.push_back(QString::fromUtf8(texts[size_t(r)].data(), qsizetype(texts[size_t(r)].size())));
        else if (kind == FieldKind::Integer)
            values.push_back(qlonglong(c.integers(r)));
        else if (kind == FieldKind::DateTime)
            values.push_back(dateTime(c.date_times(r)));
        else if (kind == FieldKind::Float)
            values.push_back(c.floats(r));
        else
            values.push_back(c.booleans(r));
    }
    return values;
}

// A cell with no value set is a Null, whatever the field's kind; otherwise the member that is set
// must match the kind.
QVariant readCell(const w::Cell &cell, const ds::FieldDef &field)
{
    const auto expect = [&](bool kindMatches) {
        if (!kindMatches)
            refuse(QStringLiteral("a value of another kind in field %1").arg(field.name));
    };
    switch (cell.value_case()) {
    case w::Cell::VALUE_NOT_SET:
        return {};
    case w::Cell::kTextValue:
        expect(isText(field.kind));
        return QString::fromStdString(cell.text_value());
    case w::Cell::kIntValue:
        expect(field.kind == FieldKind::Integer);
        return qlonglong(cell.int_value());
    case w::Cell::kDateTimeValue:
        expect(field.kind == FieldKind::DateTime);
        return dateTime(cell.date_time_value());
    case w::Cell::kFloatValue:
        expect(field.kind == FieldKind::Float);
        return cell.float_value();
    case w::Cell::kBoolValue:
        expect(field.kind == FieldKind::Boolean);
        return cell.bool_value();
    }
    refuse(QStringLiteral("an unknown cell"));
}

ds::SparseValues readSparse(const w::SparseRow &row, const QVector<ds::FieldDef> &fields)
{
    if (row.fields_size() != row.values_size())
        refuse(QStringLiteral("%1 fields for %2 values").arg(row.fields_size()).arg(row.values_size()));
    ds::SparseValues values;
    for (int i = 0; i < row.fields_size(); ++i) {
        const int f = row.fields(i);
        // The numbers must rise strictly, which also rules out a field given twice: 0, 2, 2 is
        // refused at the third. The range is checked before the number indexes the definitions.
        if (f < 0 || f >= fields.size() || (i > 0 && f <= row.fields(i - 1)))
            refuse(QStringLiteral("field %1 missing or out of order").arg(f));
        values.append(f, readCell(row.values(i), fields[f]));
    }
    return values;
}

// The plain cast needs ds::RowState and the wire's states to use the same numbers, and the range
// check needs those numbers to have no gaps. encodePacket casts the other way on the same terms.
ds::RowState rowState(int onWire)
{
    if (onWire < w::ROW_UNMODIFIED || onWire > w::ROW_DELETED)
        refuse(QStringLiteral("unknown row state %1").arg(onWire));
    return ds::RowState(onWire);
}

// A Null leaves the cell without a value, which readCell turns back into a Null.
void writeCell(const QVariant &value, FieldKind kind, w::Cell &cell)
{
    if (!value.isValid())
        return;
    if (isText(kind))
        cell.set_text_value(value.toString().toStdString());
    else if (kind == FieldKind::Integer)
        cell.set_int_value(value.toLongLong());
    else if (kind == FieldKind::DateTime)
        cell.set_date_time_value(packed(value.toDateTime()));
    else if (kind == FieldKind::Float)
        cell.set_float_value(value.toDouble());
    else
        cell.set_bool_value(value.toBool());
}

// A Null still adds its empty cell, so fields and values keep the equal counts that readSparse
// demands. The row number is left to the caller.
void writeSparse(const ds::SparseValues &values, const QVector<ds::FieldDef> &fields, w::SparseRow &row)
{
    for (int i = 0; i < values.fields.size(); ++i) {
        row.add_fields(values.fields[i]);
        writeCell(values.values[i], fields[values.fields[i]].kind, *row.add_values());
    }
}

// Every row adds a value, Null or not, because readColumn expects one per row. An invalid QVariant
// converts to an empty text, zero or false, which serves as the placeholder.
void writeColumn(const ds::DataPacket &packet, int f, w::Column &c)
{
    const FieldKind kind = packet.fields()[f].kind;
    const int rows = packet.rowCount();
    std::string nulls(size_t(rows + 7) / 8, '\0');
    bool anyNull = false;
    for (int r = 0; r < rows; ++r) {
        const QVariant v = packet.value(r, f);
        if (!v.isValid()) {
            nulls[size_t(r / 8)] = char(uchar(nulls[size_t(r / 8)]) | (1 << (r % 8)));
            anyNull = true;
        }
        if (isText(kind)) {
            const std::string text = v.toString().toStdString();
            c.mutable_text_data()->append(text);
            c.add_text_lengths(uint32_t(text.size()));
        } else if (kind == FieldKind::Integer) {
            c.add_integers(v.toLongLong());
        } else if (kind == FieldKind::DateTime) {
            // The zero is spelled out, since packed cannot take the invalid date a Null would
            // give.
            c.add_date_times(v.isValid() ? packed(v.toDateTime()) : 0);
        } else if (kind == FieldKind::Float) {
            c.add_floats(v.toDouble());
        } else {
            c.add_booleans(v.toBool());
        }
    }
    // Without a Null the bitmap is left out, not written as zeros.
    if (anyNull)
        c.set_nulls(nulls);
}

// Exact equality: the same type and value, floats by their bits.
bool same(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid() || a.metaType() != b.metaType())
        return false;
    // With == a NaN would differ from itself and 0.0 would equal -0.0; the bits settle both cases.
    if (a.metaType() == QMetaType::fromType<double>())
        return std::bit_cast<quint64>(a.toDouble()) == std::bit_cast<quint64>(b.toDouble());
    return a == b;
}

QString sparseDifference(const ds::SparseValues &a, const ds::SparseValues &b)
{
    // Comparing the field numbers first also makes the two lists of values equally long, so one
    // index serves both.
    if (a.fields != b.fields)
        return QStringLiteral("other fields");
    for (int i = 0; i < a.values.size(); ++i)
        if (!same(a.values[i], b.values[i]))
            return QStringLiteral("field %1: %2 against %3")
                .arg(a.fields[i])
                .arg(a.values[i].toString(), b.values[i].toString());
    return {};
}

} // namespace

ds::DataPacket decodePacket(std::string_view bytes)
{
    w::DataPacketMessage m;
    if (!m.ParseFromArray(bytes.data(), int(bytes.size())))
        refuse(QStringLiteral("not a DataPacketMessage"));
    const QVector<ds::FieldDef> fields = readFields(m);
    const int rows = m.row_count();
    // Rows without fields are refused here, as there would be no column to hold the row count
    // against. With fields, readColumn compares the count with the values present, so a huge count
    // with few values is refused before the rows are built.
    if (rows < 0 || (rows > 0 && fields.isEmpty()))
        refuse(QStringLiteral("%1 rows for %2 fields").arg(rows).arg(fields.size()));
    if (m.columns_size() != fields.size())
        refuse(QStringLiteral("%1 columns for %2 fields").arg(m.columns_size()).arg(fields.size()));
    // The wire stores values by column and appendRow takes rows, so the columns are read in full
    // and then turned round.
    QVector<QVector<QVariant>> byColumn;
    for (int f = 0; f < fields.size(); ++f)
        byColumn.push_back(readColumn(m.columns(f), fields[f], rows));
    ds::Columns current(fields);
    for (int r = 0; r < rows; ++r) {
        QVector<QVariant> row;
        for (const QVector<QVariant> &column : byColumn)
            row.push_back(column[r]);
        current.appendRow(row);
    }

    // States are given for all rows or for none.
    if (!m.states().empty() && m.states_size() != rows)
        refuse(QStringLiteral("%1 states for %2 rows").arg(m.states_size()).arg(rows));
    QVector<ds::RowState> states;
    for (const int s : m.states())
        states.push_back(rowState(s));

    QVector<ds::LoadedRow> loaded;
    for (const w::SparseRow &row : m.loaded()) {
        // Rows must rise strictly, so each has at most one entry: 1, 3, 3 is refused at the third.
        if (row.row() < 0 || row.row() >= rows || (!loaded.isEmpty() && row.row() <= loaded.back().row))
            refuse(QStringLiteral("loaded row %1 missing or out of order").arg(row.row()));
        loaded.push_back({row.row(), readSparse(row, fields)});
    }

    QVector<ds::PacketChange> changes;
    // Unlike the loaded rows, changes may name the same row more than once, and they keep the
    // order they came in.
    for (const w::PacketChange &c : m.changes()) {
        if (c.kind() < w::CHANGE_EDIT || c.kind() > w::CHANGE_DELETE)
            refuse(QStringLiteral("unknown change kind %1").arg(c.kind()));
        if (c.row() < 0 || c.row() >= rows)
            refuse(QStringLiteral("a change of row %1, which is not there").arg(c.row()));
        // Presence alone is refused, even with nothing inside. For a change without earlier
        // values, c.before() below yields an empty message, and readSparse makes an empty list of
        // it.
        if (c.kind() == w::CHANGE_INSERT && c.has_before())
            refuse(QStringLiteral("an insert with values before it"));
        changes.push_back(
            {ds::ChangeKind(c.kind()), c.row(), readSparse(c.before(), fields), rowState(c.previous_state())});
    }

    ds::DataPacket packet(fields, current, states, loaded, changes);
    // Rules of the packet as a whole are left to validate. Its error is turned into a Refused, so
    // that callers have one exception to catch for a bad packet.
    try {
        packet.validate();
    } catch (const ds::DataSetError &e) {
        refuse(e.message());
    }
    return packet;
}

std::string encodePacket(const ds::DataPacket &packet)
{
    w::DataPacketMessage m;
    const QVector<ds::FieldDef> &fields = packet.fields();
    for (const ds::FieldDef &f : fields) {
        w::FieldDefinition &d = *m.add_fields();
        d.set_name(f.name.toStdString());
        d.set_kind(wireKind(f.kind));
        d.set_size(f.size);
        d.set_display_label(f.displayLabel.toStdString());
        d.set_display_width(f.displayWidth);
        d.set_hidden(!f.visible);
        d.set_read_only(f.readOnly);
        d.set_edit_mask(f.editMask.toStdString());
        d.set_provider_flags(f.providerFlags);
    }
    m.set_row_count(packet.rowCount());
    for (int f = 0; f < fields.size(); ++f)
        writeColumn(packet, f, *m.add_columns());
    for (const ds::RowState s : packet.states())
        m.add_states(w::RowState(s));
    for (const ds::LoadedRow &row : packet.loaded()) {
        w::SparseRow &out = *m.add_loaded();
        out.set_row(row.row);
        writeSparse(row.values, fields, out);
    }
    for (const ds::PacketChange &c : packet.changes()) {
        w::PacketChange &out = *m.add_changes();
        out.set_kind(w::ChangeKind(c.kind));
        out.set_row(c.row);
        // Calling mutable_before is enough to make the member present, and decodePacket refuses an
        // insert that has it. The other kinds get it even when there is nothing to list.
        if (c.kind != ds::ChangeKind::Insert)
            writeSparse(c.before, fields, *out.mutable_before());
        out.set_previous_state(w::RowState(c.previousState));
    }
    return m.SerializeAsString();
}

QString difference(const ds::DataPacket &a, const ds::DataPacket &b)
{
    // Definitions and row counts come first, because the loops below use the indexes of a on b as
    // well.
    if (a.fields() != b.fields())
        return QStringLiteral("field definitions");
    if (a.rowCount() != b.rowCount())
        return QStringLiteral("%1 rows against %2").arg(a.rowCount()).arg(b.rowCount());
    for (int r = 0; r < a.rowCount(); ++r)
        for (int f = 0; f < a.fields().size(); ++f)
            if (!same(a.value(r, f), b.value(r, f)))
                return QStringLiteral("row %1 field %2: %3 against %4")
                    .arg(r)
                    .arg(f)
                    .arg(a.value(r, f).toString(), b.value(r, f).toString());
    if (a.states() != b.states())
        return QStringLiteral("row states");
    if (a.loaded().size() != b.loaded().size())
        return QStringLiteral("%1 loaded rows against %2").arg(a.loaded().size()).arg(b.loaded().size());
    for (int i = 0; i < a.loaded().size(); ++i) {
        const QString d = sparseDifference(a.loaded()[i].values, b.loaded()[i].values);
        // The number reported is the position in the list, not the row. When only the row numbers
        // differ, nothing follows the colon.
        if (a.loaded()[i].row != b.loaded()[i].row || !d.isEmpty())
            return QStringLiteral("loaded row %1: %2").arg(i).arg(d);
    }
    if (a.changes().size() != b.changes().size())
        return QStringLiteral("%1 changes against %2").arg(a.changes().size()).arg(b.changes().size());
    for (int i = 0; i < a.changes().size(); ++i) {
        const ds::PacketChange &x = a.changes()[i], &y = b.changes()[i];
        const QString d = sparseDifference(x.before, y.before);
        if (x.kind != y.kind || x.row != y.row || x.previousState != y.previousState || !d.isEmpty())
            return QStringLiteral("change %1: %2").arg(i).arg(d);
    }
    return {};
}

bool holdsCanonicalColumns(const ds::DataPacket &packet)
{
    for (int f = 0; f < packet.fields().size(); ++f) {
        const ds::Column &column = packet.current()[f];
        // This looks at the stored arrays, since value() does not show what lies under a Null.
        // Floats are tested by their bits, so -0.0 does not count as a zero placeholder.
        const ds::Column::Data &d = column.data();
        bool anyNull = false;
        for (qsizetype r = 0; r < column.size(); ++r) {
            if (!column.isNull(r))
                continue;
            anyNull = true;
            // A text column of empty texts holds no spans: its Nulls are empty already.
            const bool placeholder = column.isText()    ? d.spans.empty() || d.spans[size_t(r)].length == 0
                                     : column.isFloat() ? std::bit_cast<quint64>(d.floats[size_t(r)]) == 0
                                                        : d.numbers[size_t(r)] == 0;
            if (!placeholder)
                return false;
        }
        // A bitmap without a set bit for any row fails here, as writeColumn would have left it
        // out.
        if (anyNull != !d.nulls.empty())
            return false;
        // The bits of the last byte beyond the last row: 10 rows in 2 bytes leave 6 spare, so that
        // byte shifted right by 2 must be zero. With no bitmap the result is zero or negative, and
        // back() is not called on an empty one.
        const int spare = int(d.nulls.size() * 8 - size_t(column.size()));
        if (spare > 0 && (uchar(d.nulls.back()) >> (8 - spare)) != 0)
            return false;
    }
    return true;
}

} // namespace reference
