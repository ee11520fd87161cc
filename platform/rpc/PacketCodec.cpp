#include "PacketCodec.h"

#include "VariantCodec.h"
#include "WireError.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <vector>

namespace rpc {

using ds::FieldKind;

namespace {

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
    return wire::FIELD_TEXT;
}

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

wire::RowState stateToWire(ds::RowState s)
{
    return wire::RowState(int(s));
}

ds::RowState stateFromWire(int s, const char *where, int index)
{
    if (s < wire::ROW_UNMODIFIED || s > wire::ROW_DELETED)
        throw WireError(QStringLiteral("O pacote de dados traz um estado de linha desconhecido (%3) em %1 %2.")
                            .arg(QString::fromUtf8(where))
                            .arg(index + 1)
                            .arg(s));
    return ds::RowState(s);
}

constexpr qint64 MsecsPerDay = 86400000;
constexpr qint64 MaxJulianDay = 5373484;

bool isNullValue(const QVariant &v)
{
    return !v.isValid();
}

qint64 packDateTime(const QDateTime &v)
{
    return v.date().toJulianDay() * MsecsPerDay + v.time().msecsSinceStartOfDay();
}

QDateTime unpackDateTime(qint64 packed)
{
    if (packed < 0 || packed >= (MaxJulianDay + 1) * MsecsPerDay)
        throw WireError(QStringLiteral("Data e hora inválida no pacote de dados (%1).").arg(packed));
    return QDateTime(QDate::fromJulianDay(packed / MsecsPerDay),
                     QTime::fromMSecsSinceStartOfDay(int(packed % MsecsPerDay)));
}

// ---- columns ----

void appendUtf8(std::string *data, const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf8);
    const qsizetype start = qsizetype(data->size());
    data->resize(size_t(start + encoder.requiredSpace(text.size())));
    char *end = encoder.appendToBuffer(data->data() + start, text);
    data->resize(size_t(end - data->data()));
}

void encodeColumn(const QVector<ds::PacketRow> &rows, int field, FieldKind kind, wire::Column *out)
{
    const int n = rows.size();
    std::string nulls;
    const auto markNull = [&](int row) {
        if (nulls.empty())
            nulls.assign(size_t((n + 7) / 8), '\0');
        nulls[size_t(row / 8)] = char(nulls[size_t(row / 8)] | (1 << (row % 8)));
    };
    switch (kind) {
    case FieldKind::DateTime: {
        auto *values = out->mutable_date_times();
        values->Reserve(n);
        for (int r = 0; r < n; ++r) {
            const QVariant &v = rows[r].current[field];
            if (isNullValue(v))
                markNull(r);
            values->AddAlreadyReserved(isNullValue(v) ? 0 : packDateTime(v.toDateTime()));
        }
        break;
    }
    case FieldKind::Integer: {
        auto *values = out->mutable_integers();
        values->Reserve(n);
        for (int r = 0; r < n; ++r) {
            const QVariant &v = rows[r].current[field];
            if (isNullValue(v))
                markNull(r);
            values->AddAlreadyReserved(isNullValue(v) ? 0 : v.toLongLong());
        }
        break;
    }
    case FieldKind::Float: {
        auto *values = out->mutable_floats();
        values->Reserve(n);
        for (int r = 0; r < n; ++r) {
            const QVariant &v = rows[r].current[field];
            if (isNullValue(v))
                markNull(r);
            values->AddAlreadyReserved(isNullValue(v) ? 0.0 : v.toDouble());
        }
        break;
    }
    case FieldKind::Boolean: {
        auto *values = out->mutable_booleans();
        values->Reserve(n);
        for (int r = 0; r < n; ++r) {
            const QVariant &v = rows[r].current[field];
            if (isNullValue(v))
                markNull(r);
            values->AddAlreadyReserved(!isNullValue(v) && v.toBool());
        }
        break;
    }
    default: {
        std::string *data = out->mutable_text_data();
        auto *lengths = out->mutable_text_lengths();
        lengths->Reserve(n);
        for (int r = 0; r < n; ++r) {
            const QVariant &v = rows[r].current[field];
            const size_t before = data->size();
            if (isNullValue(v))
                markNull(r);
            else
                appendUtf8(data, v.toString());
            lengths->AddAlreadyReserved(uint32_t(data->size() - before));
        }
        break;
    }
    }
    if (!nulls.empty())
        out->set_nulls(std::move(nulls));
}

// The reader of one column: checks that the column is shaped for its field and row count, then
// gives each row's value.
class ColumnReader {
public:
    ColumnReader(const wire::Column &column, const ds::FieldDef &field, int rowCount)
        : column_(column), kind_(field.kind), name_(field.name)
    {
        if (!column.nulls().empty() && column.nulls().size() != size_t((rowCount + 7) / 8))
            throw fault(QStringLiteral("tem um mapa de nulos de %1 bytes para %2 linhas")
                            .arg(column.nulls().size())
                            .arg(rowCount));
        const int texts = column.text_lengths_size();
        const int counts[] = {texts, column.integers_size(), column.date_times_size(), column.floats_size(),
                              column.booleans_size()};
        const int own = ds::isTextKind(kind_)          ? 0
                        : kind_ == FieldKind::Integer  ? 1
                        : kind_ == FieldKind::DateTime ? 2
                        : kind_ == FieldKind::Float    ? 3
                                                       : 4;
        for (int i = 0; i < 5; ++i)
            if (counts[i] != (i == own ? rowCount : 0))
                throw fault(i == own ? QStringLiteral("tem %1 valores para %2 linhas").arg(counts[i]).arg(rowCount)
                                     : QStringLiteral("traz valores de outro tipo"));
        if (own != 0 && !column.text_data().empty())
            throw fault(QStringLiteral("traz valores de outro tipo"));
        if (own == 0) {
            size_t total = 0;
            for (uint32_t length : column.text_lengths())
                total += length;
            if (total != column.text_data().size())
                throw fault(QStringLiteral("tem comprimentos de texto que não somam o seu conteúdo"));
        }
    }

    QVariant value(int row)
    {
        const bool null = !column_.nulls().empty() && (uchar(column_.nulls()[size_t(row / 8)]) >> (row % 8)) & 1;
        if (ds::isTextKind(kind_)) {
            const uint32_t length = column_.text_lengths(row);
            const char *start = column_.text_data().data() + textOffset_;
            textOffset_ += length;
            if (null)
                return {};
            QString text = decoder_(QByteArrayView(start, qsizetype(length)));
            if (decoder_.hasError())
                throw fault(QStringLiteral("tem um texto que não é UTF-8 na linha %1").arg(row + 1));
            return text;
        }
        if (null)
            return {};
        switch (kind_) {
        case FieldKind::Integer:
            return qlonglong(column_.integers(row));
        case FieldKind::Float:
            return column_.floats(row);
        case FieldKind::Boolean:
            return column_.booleans(row);
        default:
            break;
        }
        // Months, deadlines and stamps repeat down a column: the previous value is reused instead
        // of converting the same wall-clock time again.
        const qint64 packed = column_.date_times(row);
        if (!lastDate_.isValid() || packed != lastPacked_) {
            lastDate_ = unpackDateTime(packed);
            lastPacked_ = packed;
        }
        return lastDate_;
    }

private:
    WireError fault(const QString &what) const
    {
        return WireError(QStringLiteral("A coluna '%1' do pacote de dados %2.").arg(name_, what));
    }

    const wire::Column &column_;
    FieldKind kind_;
    QString name_;
    size_t textOffset_ = 0;
    QStringDecoder decoder_{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    qint64 lastPacked_ = 0;
    QVariant lastDate_;
};

// ---- sparse values: loaded values and logged values that differ ----

void encodeCell(const QVariant &v, FieldKind kind, wire::Cell *out)
{
    if (isNullValue(v))
        return;
    switch (kind) {
    case FieldKind::DateTime:
        out->set_date_time_value(packDateTime(v.toDateTime()));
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
        out->set_text_value(v.toString().toStdString());
    }
}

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
    throw wrong();
}

// Writes into `out` the fields where `values` differ from `reference`.
void encodeDifferences(const QVector<QVariant> &values, const QVector<QVariant> &reference,
                       const QVector<ds::FieldDef> &fields, wire::SparseRow *out)
{
    for (int f = 0; f < fields.size(); ++f) {
        if (values[f] == reference[f] && values[f].isValid() == reference[f].isValid())
            continue;
        out->add_fields(f);
        encodeCell(values[f], fields[f].kind, out->add_values());
    }
}

// `reference` with the differences of `sparse` applied.
QVector<QVariant> applyDifferences(QVector<QVariant> reference, const wire::SparseRow &sparse,
                                   const QVector<ds::FieldDef> &fields, int row)
{
    if (sparse.fields_size() != sparse.values_size())
        throw WireError(QStringLiteral("A linha %1 do pacote de dados tem %2 campos para %3 valores alterados.")
                            .arg(row + 1)
                            .arg(sparse.fields_size())
                            .arg(sparse.values_size()));
    int previous = -1;
    for (int i = 0; i < sparse.fields_size(); ++i) {
        const int f = sparse.fields(i);
        if (f <= previous || f >= fields.size())
            throw WireError(QStringLiteral("A linha %1 do pacote de dados altera um campo que não existe ou fora de "
                                           "ordem (%2).")
                                .arg(row + 1)
                                .arg(f + 1));
        reference[f] = decodeCell(sparse.values(i), fields[f], row);
        previous = f;
    }
    return reference;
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
        if (f.name.isEmpty())
            throw WireError(QStringLiteral("O campo %1 do pacote de dados não tem nome.").arg(i + 1));
        f.kind = fromWire(d.kind(), i);
        if (d.size() < 0 || d.size() > MaxTextFieldSize)
            throw WireError(QStringLiteral("O campo '%1' do pacote de dados tem um tamanho inválido (%2).")
                                .arg(f.name)
                                .arg(d.size()));
        f.size = d.size();
        f.displayLabel = QString::fromStdString(d.display_label());
        f.displayWidth = qBound(0, d.display_width(), 10000);
        f.visible = !d.hidden();
        f.readOnly = d.read_only();
        f.editMask = QString::fromStdString(d.edit_mask());
        f.providerFlags = d.provider_flags() & (ds::pfInUpdate | ds::pfInWhere | ds::pfInKey);
        fields.push_back(f);
    }
    return fields;
}

// The current values of every row, column by column.
QVector<ds::PacketRow> decodeRows(const wire::DataPacketMessage &message, const QVector<ds::FieldDef> &fields)
{
    const int n = message.row_count();
    // Rows are as many as the columns' values, so their count is bounded by the message's size;
    // a packet without columns has nothing to bound it and carries no rows.
    if (n < 0 || (n > 0 && fields.isEmpty()))
        throw WireError(
            QStringLiteral("O pacote de dados declara %1 linhas para %2 campos.").arg(n).arg(fields.size()));
    if (message.columns_size() != fields.size())
        throw WireError(QStringLiteral("O pacote de dados tem %1 colunas para %2 campos.")
                            .arg(message.columns_size())
                            .arg(fields.size()));
    if (message.states_size() != 0 && message.states_size() != n)
        throw WireError(
            QStringLiteral("O pacote de dados tem %1 estados para %2 linhas.").arg(message.states_size()).arg(n));
    std::vector<ColumnReader> readers;
    readers.reserve(size_t(fields.size()));
    for (int f = 0; f < fields.size(); ++f)
        readers.emplace_back(message.columns(f), fields[f], n);
    QVector<ds::PacketRow> rows(n);
    for (int r = 0; r < n; ++r) {
        ds::PacketRow &row = rows[r];
        if (message.states_size() != 0)
            row.state = stateFromWire(message.states(r), "linha", r);
        row.current.reserve(fields.size());
        for (ColumnReader &reader : readers)
            row.current.push_back(reader.value(r));
        row.loaded = row.current;
    }
    return rows;
}

} // namespace

void encodePacket(const ds::DataPacket &packet, wire::DataPacketMessage *out)
{
    const auto &fields = packet.fields();
    const auto &rows = packet.rows();
    encodeFields(fields, out);
    out->set_row_count(rows.size());
    out->mutable_columns()->Reserve(fields.size());
    for (int f = 0; f < fields.size(); ++f)
        encodeColumn(rows, f, fields[f].kind, out->add_columns());
    const bool allUnmodified = std::all_of(rows.begin(), rows.end(),
                                           [](const ds::PacketRow &r) { return r.state == ds::RowState::Unmodified; });
    if (!allUnmodified) {
        out->mutable_states()->Reserve(rows.size());
        for (const ds::PacketRow &r : rows)
            out->add_states(stateToWire(r.state));
    }
    for (int r = 0; r < rows.size(); ++r) {
        if (rows[r].loaded == rows[r].current)
            continue;
        wire::SparseRow *loaded = out->add_loaded();
        loaded->set_row(r);
        encodeDifferences(rows[r].loaded, rows[r].current, fields, loaded);
    }
    // Each entry's values are told against the row's values after it, so the log is written
    // from its end, where the row's current values are the reference.
    const auto &changes = packet.changes();
    QHash<int, const QVector<QVariant> *> after;
    std::vector<wire::PacketChange> reversed(size_t(changes.size()));
    for (int i = changes.size() - 1; i >= 0; --i) {
        const ds::PacketChange &c = changes[i];
        wire::PacketChange &change = reversed[size_t(i)];
        change.set_kind(wire::ChangeKind(int(c.kind)));
        change.set_row(c.row);
        change.set_previous_state(stateToWire(c.previousState));
        if (c.kind == ds::ChangeKind::Insert)
            continue;
        const QVector<QVariant> *reference = after.value(c.row, &rows[c.row].current);
        encodeDifferences(c.before, *reference, fields, change.mutable_before());
        after.insert(c.row, &c.before);
    }
    out->mutable_changes()->Reserve(changes.size());
    for (wire::PacketChange &change : reversed)
        *out->add_changes() = std::move(change);
}

ds::DataPacket decodePacket(const wire::DataPacketMessage &message)
{
    QVector<ds::FieldDef> fields = decodeFields(message);
    QVector<ds::PacketRow> rows = decodeRows(message, fields);
    int previous = -1;
    for (const wire::SparseRow &loaded : message.loaded()) {
        if (loaded.row() <= previous || loaded.row() >= rows.size())
            throw WireError(QStringLiteral("Os valores carregados do pacote de dados referem-se à linha %1, que não "
                                           "existe ou está fora de ordem.")
                                .arg(loaded.row() + 1));
        previous = loaded.row();
        rows[loaded.row()].loaded = applyDifferences(rows[loaded.row()].current, loaded, fields, loaded.row());
    }
    QVector<ds::PacketChange> changes(message.changes_size());
    QHash<int, const QVector<QVariant> *> after;
    for (int i = message.changes_size() - 1; i >= 0; --i) {
        const wire::PacketChange &c = message.changes(i);
        if (c.kind() < wire::CHANGE_EDIT || c.kind() > wire::CHANGE_DELETE)
            throw WireError(QStringLiteral("A alteração %1 do pacote de dados é de um tipo desconhecido (%2).")
                                .arg(i + 1)
                                .arg(c.kind()));
        if (c.row() < 0 || c.row() >= rows.size())
            throw WireError(QStringLiteral("A alteração %1 do pacote de dados refere-se à linha %2, que não existe.")
                                .arg(i + 1)
                                .arg(c.row() + 1));
        ds::PacketChange &change = changes[i];
        change.kind = ds::ChangeKind(int(c.kind()));
        change.row = c.row();
        change.previousState = stateFromWire(c.previous_state(), "alteração", i);
        if (change.kind == ds::ChangeKind::Insert) {
            if (c.has_before())
                throw WireError(QStringLiteral("A alteração %1 do pacote de dados é uma inclusão com valores "
                                               "anteriores.")
                                    .arg(i + 1));
            continue;
        }
        const QVector<QVariant> *reference = after.value(c.row(), &rows[c.row()].current);
        change.before = applyDifferences(*reference, c.before(), fields, c.row());
        after.insert(c.row(), &change.before);
    }
    ds::DataPacket packet(std::move(fields), std::move(rows), std::move(changes));
    try {
        packet.validate();
    } catch (const std::exception &e) {
        throw WireError(QString::fromUtf8(e.what()));
    }
    return packet;
}

} // namespace rpc
