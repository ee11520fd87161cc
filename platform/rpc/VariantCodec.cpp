#include "VariantCodec.h"

#include "DataPacket.h"
#include "PacketCodec.h"
#include "WireError.h"

namespace rpc {

void encodeDateTime(const QDateTime &value, wire::DateTime *out)
{
    out->set_julian_day(value.date().toJulianDay());
    out->set_msecs_of_day(value.time().msecsSinceStartOfDay());
}

QDateTime decodeDateTime(const wire::DateTime &value)
{
    const QDate date = QDate::fromJulianDay(value.julian_day());
    if (!date.isValid() || value.julian_day() < 0 || value.julian_day() > 5373484)
        throw WireError(QStringLiteral("Data inválida na mensagem (dia juliano %1).").arg(value.julian_day()));
    if (value.msecs_of_day() < 0 || value.msecs_of_day() >= 86400000)
        throw WireError(QStringLiteral("Hora do dia inválida na mensagem (%1 ms).").arg(value.msecs_of_day()));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(value.msecs_of_day()));
}

void encodeVariant(const QVariant &value, wire::Variant *out)
{
    if (!value.isValid() || value.isNull()) {
        out->set_null_value(true);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        out->set_bool_value(value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out->set_int_value(value.toLongLong());
        return;
    case QMetaType::ULongLong:
        out->set_int_value(qint64(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out->set_float_value(value.toDouble());
        return;
    case QMetaType::QString:
        out->set_text_value(value.toString().toStdString());
        return;
    case QMetaType::QDate:
        encodeDateTime(QDateTime(value.toDate(), QTime(0, 0)), out->mutable_date_time_value());
        return;
    case QMetaType::QDateTime:
        encodeDateTime(value.toDateTime(), out->mutable_date_time_value());
        return;
    case QMetaType::QVariantList: {
        auto *array = out->mutable_array_value();
        for (const QVariant &item : value.toList())
            encodeVariant(item, array->add_items());
        return;
    }
    default:
        break;
    }
    if (value.canConvert<ds::DataPacket>()) {
        encodePacket(value.value<ds::DataPacket>(), out->mutable_packet_value());
        return;
    }
    throw WireError(
        QStringLiteral("A value of type %1 cannot travel on the wire.").arg(QLatin1String(value.typeName())));
}

// `owned` is `value` itself when the caller gives the message up: packets then take their texts
// out of it instead of copying them.
static QVariant decode(const wire::Variant &value, int depth, wire::Variant *owned)
{
    if (depth > MaxVariantDepth)
        throw WireError(
            QStringLiteral("As listas da mensagem estão aninhadas em mais de %1 níveis.").arg(MaxVariantDepth));
    switch (value.kind_case()) {
    case wire::Variant::KIND_NOT_SET:
    case wire::Variant::kNullValue:
        return {};
    case wire::Variant::kBoolValue:
        return value.bool_value();
    case wire::Variant::kIntValue:
        return qlonglong(value.int_value());
    case wire::Variant::kFloatValue:
        return value.float_value();
    case wire::Variant::kTextValue:
        return QString::fromStdString(value.text_value());
    case wire::Variant::kDateTimeValue:
        return decodeDateTime(value.date_time_value());
    case wire::Variant::kArrayValue: {
        QVariantList items;
        items.reserve(value.array_value().items_size());
        for (int i = 0; i < value.array_value().items_size(); ++i)
            items.push_back(decode(value.array_value().items(i), depth + 1,
                                   owned ? owned->mutable_array_value()->mutable_items(i) : nullptr));
        return items;
    }
    case wire::Variant::kPacketValue:
        return QVariant::fromValue(owned ? decodePacket(std::move(*owned->mutable_packet_value()))
                                         : decodePacket(value.packet_value()));
    }
    throw WireError(QStringLiteral("Tipo de valor desconhecido na mensagem."));
}

QVariant decodeVariant(const wire::Variant &value)
{
    return decode(value, 0, nullptr);
}

QVariant decodeVariant(wire::Variant &&value)
{
    return decode(value, 0, &value);
}

} // namespace rpc
