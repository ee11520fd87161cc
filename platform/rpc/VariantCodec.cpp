/*
 * Converts QVariant values to wire messages and back, going into lists recursively. Several Qt
 * types share one wire kind, so a round trip may change the type: an int returns as a qlonglong, a
 * float as a double, a date as a date-time at midnight. A type without a wire kind, or a received
 * value out of range, raises WireError.
 */
#include "platform/rpc/VariantCodec.h"

#include "platform/dataset/DataPacket.h"
#include "platform/rpc/PacketCodec.h"
#include "platform/rpc/WireError.h"

namespace rpc {

void encodeDateTime(const QDateTime &value, wire::DateTime *out)
{
    // Only the date and the clock time travel, not the time zone: 12:00 in UTC is read back as
    // 12:00 local time.
    out->set_julian_day(value.date().toJulianDay());
    out->set_msecs_of_day(value.time().msecsSinceStartOfDay());
}

QDateTime decodeDateTime(const wire::DateTime &value)
{
    const QDate date = QDate::fromJulianDay(value.julian_day());
    if (!date.isValid() || value.julian_day() < 0 || value.julian_day() > 5373484)
        throw WireError(QStringLiteral("Data inválida na mensagem (dia juliano %1).").arg(value.julian_day()));
    // A day has 86,400,000 ms, so the last value accepted is 86399999, which is 23:59:59.999.
    if (value.msecs_of_day() < 0 || value.msecs_of_day() >= 86400000)
        throw WireError(QStringLiteral("Hora do dia inválida na mensagem (%1 ms).").arg(value.msecs_of_day()));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(value.msecs_of_day()));
}

void encodeVariant(const QVariant &value, callwire::Variant *out)
{
    // A null loses its type here: a null int and an invalid variant both come back as an invalid
    // variant.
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
    // Tested after the switch, because a type that is not built into Qt has no constant to use as
    // a case.
    if (value.canConvert<ds::DataPacket>()) {
        out->set_packet_value(encodePacket(value.value<ds::DataPacket>()));
        return;
    }
    throw WireError(
        QStringLiteral("A value of type %1 cannot travel on the wire.").arg(QLatin1String(value.typeName())));
}

static QVariant decode(const callwire::Variant &value, int depth)
{
    // The outermost value has depth 0 and each list adds one. The check comes before the value is
    // looked at, so a deeply nested message is refused before recursion can exhaust the stack.
    if (depth > MaxVariantDepth)
        throw WireError(
            QStringLiteral("As listas da mensagem estão aninhadas em mais de %1 níveis.").arg(MaxVariantDepth));
    switch (value.kind_case()) {
    case callwire::Variant::KIND_NOT_SET:
    // A message with no kind set reads as null, the same as an explicit null.
    case callwire::Variant::kNullValue:
        return {};
    case callwire::Variant::kBoolValue:
        return value.bool_value();
    case callwire::Variant::kIntValue:
        return qlonglong(value.int_value());
    case callwire::Variant::kFloatValue:
        return value.float_value();
    case callwire::Variant::kTextValue:
        return QString::fromStdString(value.text_value());
    case callwire::Variant::kDateTimeValue:
        return decodeDateTime(value.date_time_value());
    case callwire::Variant::kArrayValue: {
        QVariantList items;
        items.reserve(value.array_value().items_size());
        for (const callwire::Variant &item : value.array_value().items())
            items.push_back(decode(item, depth + 1));
        return items;
    }
    case callwire::Variant::kPacketValue:
        return QVariant::fromValue(decodePacket(value.packet_value()));
    }
    throw WireError(QStringLiteral("Tipo de valor desconhecido na mensagem."));
}

QVariant decodeVariant(const callwire::Variant &value)
{
    return decode(value, 0);
}

} // namespace rpc
