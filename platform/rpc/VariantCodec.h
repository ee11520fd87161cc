#pragma once

#include "platform/rpc/Wire.h"

#include <QDateTime>
#include <QVariant>

namespace rpc {

// Values between the product's QVariants and the wire. Null is an invalid QVariant; integers are
// qlonglong, floats double, texts QString, date-times QDateTime (wall clock), arrays QVariantList
// and data packets ds::DataPacket, carried as their encoded bytes. Reading validates everything and
// throws WireError.
void encodeVariant(const QVariant &value, callwire::Variant *out);
QVariant decodeVariant(const callwire::Variant &value);

void encodeDateTime(const QDateTime &value, wire::DateTime *out);
QDateTime decodeDateTime(const wire::DateTime &value);

} // namespace rpc
