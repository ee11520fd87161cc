/*
 * Turns a data packet into a protobuf DataPacketMessage and back. Both directions work column by
 * column: current values travel as one typed list per column, while loaded rows and changes travel
 * as sparse rows naming only the fields they carry. Decoding reads the field definitions first,
 * because the kind of each field decides how its column and its sparse values are checked and
 * stored. It then reads states, columns, loaded rows and changes, builds the packet and has it
 * validate itself. The decoding checks made here report a fault as a WireError whose Portuguese
 * text counts fields, rows and changes from one.
 */
#include "PacketCodec.h"

#include "VariantCodec.h"
#include "WireError.h"

#include <QByteArrayView>
#include <cstring>
#include <limits>

namespace rpc {

using ds::FieldKind;

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added.
wire::FieldKind toWire(FieldKind k)
{
    switch (k) {
    case FieldKind::String:
        return wire::FIELD_TEXT;
    case FieldKind::FixedString:
        return wire::FIELD_FIXED_TEXT;
    case FieldKind::DateTime:
        return wire::FIELD_DATE_TIME;
    case FieldKind::Integer:
        return wire::FIELD_INTEGER;
    case FieldKind::Float:
        return wire::FIELD_FLOAT;
    case FieldKind::Boolean:
        return wire::FIELD_BOOLEAN;
    case FieldKind::Memo:
        return wire::FIELD_LONG_TEXT;
    }
    // Reached only by a value outside the kinds listed above, which then travels as plain text.
    return wire::FIELD_TEXT;
}

// Takes a plain int because the number comes from the peer and may match no enumerator. `field`
// counts from zero and serves only the error text, where field 0 is "campo 1".
FieldKind fromWire(int k, int field)
{
    switch (k) {
    case wire::FIELD_TEXT:
        return FieldKind::String;
    case wire::FIELD_FIXED_TEXT:
        return FieldKind::FixedString;
    case wire::FIELD_DATE_TIME:
        return FieldKind::DateTime;
    case wire::FIELD_INTEGER:
        return FieldKind::Integer;
    case wire::FIELD_FLOAT:
        return FieldKind::Float;
    case wire::FIELD_BOOLEAN:
        return FieldKind::Boolean;
    case wire::FIELD_LONG_TEXT:
        return FieldKind::Memo;
    default:
        throw WireError(
            QStringLiteral("O campo %1 do pacote de dados é de um tipo desconhecido (%2).").arg(field + 1).arg(k));
    }
}

// The cast relies on both enums giving each state the same number. Renumbering one of them alone
// would change states on the wire without any error.
wire::RowState stateToWire(ds::RowState s)
{
    return wire::RowState(int(s));
}

// The range test comes before the cast, so no number outside the enum becomes a RowState. It also
// relies on the states being numbered without gaps between its two ends. `where` is the noun for
// the error text, and `index` counts from zero.
ds::RowState stateFromWire(int s, const char *where, int index)
{
    if (s < wire::ROW_UNMODIFIED || s > wire::ROW_DELETED)
        throw WireError(QStringLiteral("O pacote de dados traz um estado de linha desconhecido (%3) em %1 %2.")
                            .arg(QString::fromUtf8(where))
                            .arg(index + 1)
                            .arg(s));
    return ds::RowState(s);
}

// Used for dates in sparse values. Dates in columns stay packed and are tested in checkColumn
// instead.
QDateTime unpackDateTime(qint64 packed)
{
    if (!ds::isPackedDateTime(packed))
        throw WireError(QStringLiteral("Data e hora inválida no pacote de dados (%1).").arg(packed));
    return ds::unpackDateTime(packed);
}

// ---- columns ----

void encodeColumn(const ds::Column &column, wire::Column *out)
{
    // Dates, integers and booleans share the `numbers` vector, so the column's kind alone tells
    // which list of the message they belong to.
    const ds::Column::Data &d = column.data();
    const int n = int(column.size());
    switch (column.kind()) {
    case FieldKind::DateTime:
        out->mutable_date_times()->Add(d.numbers.begin(), d.numbers.end());
        break;
    case FieldKind::Integer:
        out->mutable_integers()->Add(d.numbers.begin(), d.numbers.end());
        break;
    case FieldKind::Float:
        out->mutable_floats()->Add(d.floats.begin(), d.floats.end());
        break;
    case FieldKind::Boolean: {
        auto *values = out->mutable_booleans();
        // AddAlreadyReserved does not grow the list, so room for all values must exist before the
        // loop. The same holds for the text lengths below.
        values->Reserve(n);
        for (qint64 v : d.numbers)
            values->AddAlreadyReserved(v != 0);
        break;
    }
    default: {
        auto *lengths = out->mutable_text_lengths();
        lengths->Reserve(n);
        // A column never edited holds its texts one after another: its buffer goes out whole.
        bool inOrder = true;
        // `next` is where the following text must start if the buffer has no gaps. Lengths 2, 0
        // and 3 need starts 0, 2 and 2, and leave `next` at 5. A start of 5 for the first text
        // would clear `inOrder`, and the buffer would be rebuilt in row order.
        size_t next = 0;
        for (const ds::TextSpan &span : d.spans) {
            inOrder = inOrder && span.start == next;
            next += span.length;
            lengths->AddAlreadyReserved(span.length);
        }
        std::string *data = out->mutable_text_data();
        // Order alone is not enough: bytes after the last span belong to no text, and sending them
        // would make the lengths fall short of the buffer, which decodeColumn refuses.
        if (inOrder && next == d.text.size()) {
            *data = d.text;
        } else {
            data->reserve(next);
            for (const ds::TextSpan &span : d.spans)
                data->append(d.text, span.start, span.length);
        }
        break;
    }
    }
    // A column without a null map leaves the field unset; checkColumn accepts an empty map for any
    // row count.
    if (!d.nulls.empty())
        out->set_nulls(d.nulls);
}

// Returns the error for the caller to throw. Both arguments go into one arg() call, so a field
// name that happens to contain "%2" is not itself substituted.
WireError columnFault(const ds::FieldDef &field, const QString &what)
{
    return WireError(QStringLiteral("A coluna '%1' do pacote de dados %2.").arg(field.name, what));
}

// Checks that a column is shaped for its field and row count.
void checkColumn(const wire::Column &column, const ds::FieldDef &field, int rowCount)
{
    // The null map holds one bit per row, rounded up to whole bytes: 8 rows need 1 byte and 9 rows
    // need 2.
    const FieldKind kind = field.kind;
    if (!column.nulls().empty() && column.nulls().size() != size_t((rowCount + 7) / 8))
        throw columnFault(field, QStringLiteral("tem um mapa de nulos de %1 bytes para %2 linhas")
                                     .arg(column.nulls().size())
                                     .arg(rowCount));
    // The order of these counts is what the indices in `own` refer to; a change to one must be
    // made in the other.
    const int counts[] = {column.text_lengths_size(), column.integers_size(), column.date_times_size(),
                          column.floats_size(), column.booleans_size()};
    const int own = ds::isTextKind(kind)          ? 0
                    : kind == FieldKind::Integer  ? 1
                    : kind == FieldKind::DateTime ? 2
                    : kind == FieldKind::Float    ? 3
                                                  : 4;
    // The field's own list must hold one value per row and the other four must be empty. An
    // integer column of 3 rows passes only with the counts 0, 3, 0, 0, 0.
    for (int i = 0; i < 5; ++i)
        if (counts[i] != (i == own ? rowCount : 0))
            throw columnFault(field, i == own ? QStringLiteral("tem %1 valores para %2 linhas").arg(counts[i]).arg(rowCount)
                                              : QStringLiteral("traz valores de outro tipo"));
    // Text bytes are not among the counts, so a column of another kind that carries them is caught
    // here. For a text column, decodeColumn compares them with the lengths.
    if (own != 0 && !column.text_data().empty())
        throw columnFault(field, QStringLiteral("traz valores de outro tipo"));
    // decodeColumn copies the packed numbers as they are, so an invalid date has to be stopped
    // here.
    if (kind == FieldKind::DateTime)
        for (int r = 0; r < rowCount; ++r)
            if (!ds::isPackedDateTime(column.date_times(r)))
                throw WireError(
                    QStringLiteral("Data e hora inválida no pacote de dados (%1).").arg(column.date_times(r)));
}

// The column's values, its texts taken from `text` (the column's own text_data, moved or copied).
ds::Column decodeColumn(const wire::Column &column, const ds::FieldDef &field, int rowCount, std::string text)
{
    // Requires that checkColumn has accepted this column: the value lists are copied below without
    // counting them again.
    ds::Column::Data d;
    d.size = rowCount;
    d.nulls = column.nulls();
    switch (field.kind) {
    case FieldKind::DateTime:
        d.numbers.assign(column.date_times().begin(), column.date_times().end());
        break;
    case FieldKind::Integer:
        d.numbers.assign(column.integers().begin(), column.integers().end());
        break;
    case FieldKind::Float:
        d.floats.assign(column.floats().begin(), column.floats().end());
        break;
    // Each boolean becomes 0 or 1 in the same vector that holds integers and dates.
    case FieldKind::Boolean:
        d.numbers.assign(column.booleans().begin(), column.booleans().end());
        break;
    default: {
        // One pass gives each text its span and checks that none starts inside a character; the
        // lengths must then add up to the buffer, and the buffer be UTF-8: each text then is.
        if (text.size() > std::numeric_limits<quint32>::max())
            throw columnFault(field, QStringLiteral("tem textos que excedem 4 GB"));
        // One span per row. The loop below writes through a bare pointer, and stays inside this
        // vector because checkColumn made the number of lengths equal to the row count.
        d.spans.resize(size_t(rowCount));
        ds::TextSpan *span = d.spans.data();
        const auto *bytes = reinterpret_cast<const uchar *>(text.data());
        const quint64 size = text.size();
        // The sum is kept in 64 bits so that forged lengths cannot wrap round to a matching total.
        // Lengths 4294967295 and 6 would add up to 5 in 32 bits and pass for a 5-byte buffer; here
        // they give 4294967301 and are refused after the loop.
        quint64 start = 0;
        for (uint32_t length : column.text_lengths()) {
            // A byte of the form 10xxxxxx continues a character. With "é" stored as C3 A9 and
            // lengths 1 and 1, the second text would start at A9, though the buffer as a whole is
            // valid. The bound comes first because an empty text at the end starts at `size`, and
            // excessive lengths may carry `start` beyond it.
            if (start < size && (bytes[start] & 0xC0) == 0x80)
                throw columnFault(field, QStringLiteral("tem um texto que não é UTF-8 na linha %1")
                                             .arg(span - d.spans.data() + 1));
            *span++ = ds::TextSpan{quint32(start), length};
            start += length;
        }
        // This also rejects spans whose start was cut to 32 bits or that reach past the buffer,
        // since the lengths then add up to more than `size`.
        if (start != size)
            throw columnFault(field, QStringLiteral("tem comprimentos de texto que não somam o seu conteúdo"));
        if (!QByteArrayView(text.data(), qsizetype(size)).isValidUtf8())
            throw columnFault(field, QStringLiteral("tem um texto que não é UTF-8"));
        // The move comes last because `bytes` points into `text` until the checks are done.
        d.text = std::move(text);
        break;
    }
    }
    return ds::Column(field.kind, std::move(d));
}

// ---- sparse values: loaded values and logged values that differ ----

void encodeCell(const QVariant &v, FieldKind kind, wire::Cell *out)
{
    // Null is a cell with no value set. The cell itself still exists in the message, so
    // encodeSparse keeps as many values as fields.
    if (!v.isValid())
        return;
    switch (kind) {
    case FieldKind::DateTime:
        out->set_date_time_value(ds::packDateTime(v.toDateTime()));
        break;
    case FieldKind::Integer:
        out->set_int_value(v.toLongLong());
        break;
    case FieldKind::Float:
        out->set_float_value(v.toDouble());
        break;
    case FieldKind::Boolean:
        out->set_bool_value(v.toBool());
        break;
    default:
        // An empty text still sets the cell's value, which keeps it distinct from Null on the way
        // back.
        out->set_text_value(v.toString().toStdString());
    }
}

// The value must be of exactly the field's kind, with no conversion: an integer sent for a Float
// field is refused, even though it could be represented. A cell with no value gives an invalid
// QVariant, whatever the field's kind.
QVariant decodeCell(const wire::Cell &cell, const ds::FieldDef &field, int row)
{
    const FieldKind kind = field.kind;
    const auto wrong = [&] {
        return WireError(QStringLiteral("A linha %1 do pacote de dados traz um valor de outro tipo no campo '%2'.")
                             .arg(row + 1)
                             .arg(field.name));
    };
    switch (cell.value_case()) {
    case wire::Cell::VALUE_NOT_SET:
        return {};
    case wire::Cell::kTextValue:
        if (!ds::isTextKind(kind))
            throw wrong();
        return QString::fromStdString(cell.text_value());
    case wire::Cell::kDateTimeValue:
        if (kind != FieldKind::DateTime)
            throw wrong();
        return unpackDateTime(cell.date_time_value());
    case wire::Cell::kIntValue:
        if (kind != FieldKind::Integer)
            throw wrong();
        return qlonglong(cell.int_value());
    case wire::Cell::kFloatValue:
        if (kind != FieldKind::Float)
            throw wrong();
        return cell.float_value();
    case wire::Cell::kBoolValue:
        if (kind != FieldKind::Boolean)
            throw wrong();
        return cell.bool_value();
    }
    // Reached when the case is none of those listed, so that the function never ends without a
    // result.
    throw wrong();
}

// `fields` and `values` run in parallel, and each entry of `values.fields` is an index into the
// packet's field list, used here to find the kind to encode by. The indices go out in the order
// held, and decodeSparse accepts them only when ascending.
void encodeSparse(const ds::SparseValues &values, const QVector<ds::FieldDef> &fields, wire::SparseRow *out)
{
    out->mutable_fields()->Add(values.fields.begin(), values.fields.end());
    for (int i = 0; i < values.fields.size(); ++i)
        encodeCell(values.values[i], fields[values.fields[i]].kind, out->add_values());
}

ds::SparseValues decodeSparse(const wire::SparseRow &sparse, const QVector<ds::FieldDef> &fields, int row)
{
    // The loop below indexes both lists with one counter, so their lengths must agree first.
    if (sparse.fields_size() != sparse.values_size())
        throw WireError(QStringLiteral("A linha %1 do pacote de dados tem %2 campos para %3 valores alterados.")
                            .arg(row + 1)
                            .arg(sparse.fields_size())
                            .arg(sparse.values_size()));
    ds::SparseValues out;
    out.fields.reserve(sparse.fields_size());
    out.values.reserve(sparse.fields_size());
    int previous = -1;
    for (int i = 0; i < sparse.fields_size(); ++i) {
        const int f = sparse.fields(i);
        // Starting from -1, this one test refuses negative, repeated and descending indices: 1, 3
        // passes, while 1, 1 and 3, 1 fail. It must stand before `fields[f]` is read.
        if (f <= previous || f >= fields.size())
            throw WireError(QStringLiteral("A linha %1 do pacote de dados altera um campo que não existe ou fora de "
                                           "ordem (%2).")
                                .arg(row + 1)
                                .arg(f + 1));
        out.append(f, decodeCell(sparse.values(i), fields[f], row));
        previous = f;
    }
    return out;
}

void encodeFields(const QVector<ds::FieldDef> &fields, wire::DataPacketMessage *out)
{
    out->mutable_fields()->Reserve(fields.size());
    for (const ds::FieldDef &f : fields) {
        wire::FieldDefinition *d = out->add_fields();
        d->set_name(f.name.toStdString());
        d->set_kind(toWire(f.kind));
        d->set_size(f.size);
        d->set_display_label(f.displayLabel.toStdString());
        d->set_display_width(f.displayWidth);
        // The wire carries the opposite of `visible`, so a definition that leaves the flag out
        // describes a visible field.
        d->set_hidden(!f.visible);
        d->set_read_only(f.readOnly);
        d->set_edit_mask(f.editMask.toStdString());
        d->set_provider_flags(f.providerFlags);
    }
}

QVector<ds::FieldDef> decodeFields(const wire::DataPacketMessage &message)
{
    QVector<ds::FieldDef> fields;
    fields.reserve(message.fields_size());
    for (int i = 0; i < message.fields_size(); ++i) {
        const wire::FieldDefinition &d = message.fields(i);
        ds::FieldDef f;
        f.name = QString::fromStdString(d.name());
        // Tested before the size, because that error identifies the field by its name.
        if (f.name.isEmpty())
            throw WireError(QStringLiteral("O campo %1 do pacote de dados não tem nome.").arg(i + 1));
        f.kind = fromWire(d.kind(), i);
        if (d.size() < 0 || d.size() > MaxTextFieldSize)
            throw WireError(QStringLiteral("O campo '%1' do pacote de dados tem um tamanho inválido (%2).")
                                .arg(f.name)
                                .arg(d.size()));
        f.size = d.size();
        f.displayLabel = QString::fromStdString(d.display_label());
        // A width outside the range is adjusted, not refused: -5 becomes 0 and 20000 becomes
        // 10000.
        f.displayWidth = qBound(0, d.display_width(), 10000);
        f.visible = !d.hidden();
        f.readOnly = d.read_only();
        f.editMask = QString::fromStdString(d.edit_mask());
        // Bits other than these three flags are dropped, so a packet sent with more of them loses
        // those bits here.
        f.providerFlags = d.provider_flags() & (ds::pfInUpdate | ds::pfInWhere | ds::pfInKey);
        fields.push_back(f);
    }
    return fields;
}

// The current values of every row, column by column; `take` gives each column's text buffer.
template <typename Take>
ds::Columns decodeColumns(const wire::DataPacketMessage &message, const QVector<ds::FieldDef> &fields, Take take)
{
    const int n = message.row_count();
    // Rows are as many as the columns' values, so their count is bounded by the message's size;
    // a packet without columns has nothing to bound it and carries no rows.
    if (n < 0 || (n > 0 && fields.isEmpty()))
        throw WireError(
            QStringLiteral("O pacote de dados declara %1 linhas para %2 campos.").arg(n).arg(fields.size()));
    // Columns carry no name or number of their own; column f belongs to field f, so the counts
    // must match.
    if (message.columns_size() != fields.size())
        throw WireError(QStringLiteral("O pacote de dados tem %1 colunas para %2 campos.")
                            .arg(message.columns_size())
                            .arg(fields.size()));
    // Every column is checked before the first is decoded. decodeColumn depends on these checks,
    // and no text buffer has been taken from the message if one of them throws.
    for (int f = 0; f < fields.size(); ++f)
        checkColumn(message.columns(f), fields[f], n);
    QVector<ds::Column> columns;
    columns.reserve(fields.size());
    // `take` is called once per column, since it may empty the message's buffer. decodeColumn must
    // therefore use the text it is given and not read `text_data` from the column.
    for (int f = 0; f < fields.size(); ++f)
        columns.push_back(decodeColumn(message.columns(f), fields[f], n, take(f)));
    return ds::Columns(std::move(columns), n);
}

// An empty list is accepted for any row count; otherwise there must be one state per row. This
// runs before decodeColumns has refused a negative row count, so room is reserved by the number of
// states received and not by the declared rows.
QVector<ds::RowState> decodeStates(const wire::DataPacketMessage &message)
{
    const int n = message.row_count();
    if (message.states_size() != 0 && message.states_size() != n)
        throw WireError(
            QStringLiteral("O pacote de dados tem %1 estados para %2 linhas.").arg(message.states_size()).arg(n));
    QVector<ds::RowState> states;
    states.reserve(message.states_size());
    for (int r = 0; r < message.states_size(); ++r)
        states.push_back(stateFromWire(message.states(r), "linha", r));
    return states;
}

QVector<ds::LoadedRow> decodeLoaded(const wire::DataPacketMessage &message, const QVector<ds::FieldDef> &fields)
{
    QVector<ds::LoadedRow> loaded;
    loaded.reserve(message.loaded_size());
    int previous = -1;
    for (const wire::SparseRow &row : message.loaded()) {
        // Rows must ascend, so each appears at most once. The upper bound keeps every row number
        // within the packet.
        if (row.row() <= previous || row.row() >= message.row_count())
            throw WireError(QStringLiteral("Os valores carregados do pacote de dados referem-se à linha %1, que não "
                                           "existe ou está fora de ordem.")
                                .arg(row.row() + 1));
        previous = row.row();
        loaded.push_back(ds::LoadedRow{row.row(), decodeSparse(row, fields, row.row())});
    }
    return loaded;
}

// Unlike loaded rows, changes need not ascend by row, and several may refer to the same one.
QVector<ds::PacketChange> decodeChanges(const wire::DataPacketMessage &message, const QVector<ds::FieldDef> &fields)
{
    QVector<ds::PacketChange> changes;
    changes.reserve(message.changes_size());
    for (int i = 0; i < message.changes_size(); ++i) {
        const wire::PacketChange &c = message.changes(i);
        // Guards the cast below, which relies on ds::ChangeKind using the wire's numbers.
        if (c.kind() < wire::CHANGE_EDIT || c.kind() > wire::CHANGE_DELETE)
            throw WireError(QStringLiteral("A alteração %1 do pacote de dados é de um tipo desconhecido (%2).")
                                .arg(i + 1)
                                .arg(c.kind()));
        if (c.row() < 0 || c.row() >= message.row_count())
            throw WireError(QStringLiteral("A alteração %1 do pacote de dados refere-se à linha %2, que não existe.")
                                .arg(i + 1)
                                .arg(c.row() + 1));
        ds::PacketChange change;
        change.kind = ds::ChangeKind(int(c.kind()));
        change.row = c.row();
        change.previousState = stateFromWire(c.previous_state(), "alteração", i);
        // Presence is what counts here: even an empty `before` makes an insertion invalid.
        if (change.kind == ds::ChangeKind::Insert && c.has_before())
            throw WireError(
                QStringLiteral("A alteração %1 do pacote de dados é uma inclusão com valores anteriores.").arg(i + 1));
        // When `before` is absent, protobuf gives its default message, which decodes to no fields
        // and no values. Insertions take this path, and so does an edit or deletion sent without
        // previous values.
        change.before = decodeSparse(c.before(), fields, c.row());
        changes.push_back(std::move(change));
    }
    return changes;
}

// The two overloads of decodePacket share this and differ only in `take`. The field list is
// borrowed by the column, loaded-row and change decoders, so it is moved into the packet only
// after the last of them has finished.
template <typename Take> ds::DataPacket decode(const wire::DataPacketMessage &message, Take take)
{
    QVector<ds::FieldDef> fields = decodeFields(message);
    QVector<ds::RowState> states = decodeStates(message);
    ds::Columns current = decodeColumns(message, fields, take);
    QVector<ds::LoadedRow> loaded = decodeLoaded(message, fields);
    QVector<ds::PacketChange> changes = decodeChanges(message, fields);
    ds::DataPacket packet(std::move(fields), std::move(current), std::move(states), std::move(loaded),
                          std::move(changes));
    try {
        // The steps above check each part mostly by itself; the packet now checks itself as a
        // whole. Its exceptions are rethrown as WireError with the same text, so callers have a
        // single type to handle.
        packet.validate();
    } catch (const std::exception &e) {
        throw WireError(QString::fromUtf8(e.what()));
    }
    return packet;
}

} // namespace

// `out` should be empty: fields, columns, loaded rows and changes are appended, so a message
// already filled would end up with two sets of them.
void encodePacket(const ds::DataPacket &packet, wire::DataPacketMessage *out)
{
    const auto &fields = packet.fields();
    encodeFields(fields, out);
    out->set_row_count(packet.rowCount());
    out->mutable_columns()->Reserve(fields.size());
    for (int f = 0; f < fields.size(); ++f)
        encodeColumn(packet.current()[f], out->add_columns());
    const QVector<ds::RowState> &states = packet.states();
    // A packet without states sends none, which decodeStates accepts.
    if (!states.isEmpty()) {
        out->mutable_states()->Reserve(states.size());
        for (ds::RowState s : states)
            out->add_states(stateToWire(s));
    }
    // Loaded rows go out in the packet's order; decodeLoaded requires it to be ascending.
    for (const ds::LoadedRow &row : packet.loaded()) {
        wire::SparseRow *loaded = out->add_loaded();
        loaded->set_row(row.row);
        encodeSparse(row.values, fields, loaded);
    }
    out->mutable_changes()->Reserve(packet.changes().size());
    for (const ds::PacketChange &c : packet.changes()) {
        wire::PacketChange *change = out->add_changes();
        change->set_kind(wire::ChangeKind(int(c.kind)));
        change->set_row(c.row);
        change->set_previous_state(stateToWire(c.previousState));
        // Calling mutable_before() would mark the part as present even with nothing in it, and
        // decodeChanges refuses an insertion that has one.
        if (c.kind != ds::ChangeKind::Insert)
            encodeSparse(c.before, fields, change->mutable_before());
    }
}

// The lambda returns by value, so each text buffer is copied and the message stays as it was.
ds::DataPacket decodePacket(const wire::DataPacketMessage &message)
{
    return decode(message, [&](int f) { return message.columns(f).text_data(); });
}

// Moves each text buffer out instead of copying it, which spares a second copy of large texts. The
// message's text data must not be relied on afterwards, even if decoding fails partway.
ds::DataPacket decodePacket(wire::DataPacketMessage &&message)
{
    return decode(message, [&](int f) { return std::move(*message.mutable_columns(f)->mutable_text_data()); });
}

} // namespace rpc
