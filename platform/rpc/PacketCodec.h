#pragma once

#include "DataPacket.h"
#include "Wire.h"

namespace rpc {

// Data packets as protobuf messages. Decoding checks the whole message (field kinds, cell counts
// and kinds, row states, change-log references, date ranges) and throws WireError naming the
// first fault; it never reads out of bounds.
void encodePacket(const ds::DataPacket &packet, wire::DataPacketMessage *out);
ds::DataPacket decodePacket(const wire::DataPacketMessage &message);
// The same, taking the columns' texts out of the message instead of copying them.
ds::DataPacket decodePacket(wire::DataPacketMessage &&message);

} // namespace rpc
