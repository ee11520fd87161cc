#pragma once

#include "Wire.h"

#include <QDateTime>
#include <QVariant>

namespace rpc {

// Values between the product's QVariants and the wire. Null is an invalid QVariant; integers are
// qlonglong, floats double, texts QString, date-times QDateTime (wall clock), arrays QVariantList
// and data packets ds::DataPacket. Reading validates everything and throws WireError.
void encodeVariant(const QVariant &value, wire::Variant *out);
QVariant decodeVariant(const wire::Variant &value);
// The same, taking the texts of data packets out of the message instead of copying them.
QVariant decodeVariant(wire::Variant &&value);

void encodeDateTime(const QDateTime &value, wire::DateTime *out);
QDateTime decodeDateTime(const wire::DateTime &value);

} // namespace rpc
