#include "PacketCodec.h"

#include "VariantCodec.h"
#include "WireError.h"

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
        throw WireError(QStringLiteral("Data packet field %1 has an unknown kind (%2).").arg(field + 1).arg(k));
    }
}

wire::RowState stateToWire(ds::RowState s)
{
    return wire::RowState(int(s));
}

ds::RowState stateFromWire(int s, const char *where, int index)
{
    if (s < wire::ROW_UNMODIFIED || s > wire::ROW_DELETED)
        throw WireError(QStringLiteral("Data packet %1 %2 has an unknown row state (%3).")
                            .arg(QLatin1String(where))
                            .arg(index + 1)
                            .arg(s));
    return ds::RowState(s);
}

void encodeCell(const QVariant &v, FieldKind kind, wire::Cell *out)
{
    if (!v.isValid())
        return;
    switch (kind) {
    case FieldKind::DateTime:
        encodeDateTime(v.toDateTime(), out->mutable_date_time_value());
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

void encodeCells(const QVector<QVariant> &values, const QVector<ds::FieldDef> &fields,
                 google::protobuf::RepeatedPtrField<wire::Cell> *out)
{
    out->Reserve(values.size());
    for (int i = 0; i < values.size(); ++i)
        encodeCell(values[i], fields[i].kind, out->Add());
}

QVariant decodeCell(const wire::Cell &cell, FieldKind kind, int row, const QString &field)
{
    const auto wrong = [&] {
        return WireError(QStringLiteral("Data packet row %1 holds a value of another kind in the field '%2'.")
                             .arg(row + 1)
                             .arg(field));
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
        return decodeDateTime(cell.date_time_value());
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

QVector<QVariant> decodeCells(const google::protobuf::RepeatedPtrField<wire::Cell> &cells,
                              const QVector<ds::FieldDef> &fields, int row, const char *which)
{
    if (cells.size() != fields.size())
        throw WireError(QStringLiteral("Data packet row %1 has %2 %3 values for %4 fields.")
                            .arg(row + 1)
                            .arg(cells.size())
                            .arg(QLatin1String(which))
                            .arg(fields.size()));
    QVector<QVariant> values;
    values.reserve(cells.size());
    for (int i = 0; i < cells.size(); ++i)
        values.push_back(decodeCell(cells[i], fields[i].kind, row, fields[i].name));
    return values;
}

} // namespace

void encodePacket(const ds::DataPacket &packet, wire::DataPacketMessage *out)
{
    const auto &fields = packet.fields();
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
    out->mutable_rows()->Reserve(packet.rows().size());
    for (const ds::PacketRow &r : packet.rows()) {
        wire::PacketRow *row = out->add_rows();
        row->set_state(stateToWire(r.state));
        encodeCells(r.current, fields, row->mutable_current());
        if (r.loaded != r.current)
            encodeCells(r.loaded, fields, row->mutable_loaded());
    }
    for (const ds::PacketChange &c : packet.changes()) {
        wire::PacketChange *change = out->add_changes();
        change->set_kind(wire::ChangeKind(int(c.kind)));
        change->set_row(c.row);
        encodeCells(c.before, fields, change->mutable_before());
        change->set_previous_state(stateToWire(c.previousState));
    }
}

ds::DataPacket decodePacket(const wire::DataPacketMessage &message)
{
    QVector<ds::FieldDef> fields;
    fields.reserve(message.fields_size());
    for (int i = 0; i < message.fields_size(); ++i) {
        const wire::FieldDefinition &d = message.fields(i);
        ds::FieldDef f;
        f.name = QString::fromStdString(d.name());
        if (f.name.isEmpty())
            throw WireError(QStringLiteral("Data packet field %1 has no name.").arg(i + 1));
        f.kind = fromWire(d.kind(), i);
        if (d.size() < 0 || d.size() > MaxTextFieldSize)
            throw WireError(
                QStringLiteral("Data packet field '%1' has an invalid size (%2).").arg(f.name).arg(d.size()));
        f.size = d.size();
        f.displayLabel = QString::fromStdString(d.display_label());
        f.displayWidth = qBound(0, d.display_width(), 10000);
        f.visible = !d.hidden();
        f.readOnly = d.read_only();
        f.editMask = QString::fromStdString(d.edit_mask());
        f.providerFlags = d.provider_flags() & (ds::pfInUpdate | ds::pfInWhere | ds::pfInKey);
        fields.push_back(f);
    }
    QVector<ds::PacketRow> rows;
    rows.reserve(message.rows_size());
    for (int i = 0; i < message.rows_size(); ++i) {
        const wire::PacketRow &r = message.rows(i);
        ds::PacketRow row;
        row.state = stateFromWire(r.state(), "row", i);
        row.current = decodeCells(r.current(), fields, i, "current");
        row.loaded = r.loaded_size() == 0 ? row.current : decodeCells(r.loaded(), fields, i, "loaded");
        rows.push_back(std::move(row));
    }
    QVector<ds::PacketChange> changes;
    changes.reserve(message.changes_size());
    for (int i = 0; i < message.changes_size(); ++i) {
        const wire::PacketChange &c = message.changes(i);
        if (c.kind() < wire::CHANGE_EDIT || c.kind() > wire::CHANGE_DELETE)
            throw WireError(QStringLiteral("Data packet change %1 has an unknown kind (%2).").arg(i + 1).arg(c.kind()));
        if (c.row() < 0 || c.row() >= rows.size())
            throw WireError(QStringLiteral("Data packet change %1 refers to row %2, which does not exist.")
                                .arg(i + 1)
                                .arg(c.row() + 1));
        ds::PacketChange change;
        change.kind = ds::ChangeKind(int(c.kind()));
        change.row = c.row();
        if (change.kind != ds::ChangeKind::Insert)
            change.before = decodeCells(c.before(), fields, c.row(), "logged");
        change.previousState = stateFromWire(c.previous_state(), "change", i);
        changes.push_back(std::move(change));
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
