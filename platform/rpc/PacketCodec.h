#pragma once

#include "platform/dataset/DataPacket.h"

#include <string>
#include <string_view>

namespace rpc {

// Data packets as the bytes of a DataPacketMessage (wire.proto; docs/wire.md, "Data packets"),
// written from and read into the packet's columns directly.
//
// Encoding gives the canonical encoding, the bytes protobuf itself writes for that message.
// Decoding takes any encoding of it protobuf would read, checks the whole packet (field kinds,
// value counts and kinds, row states, change-log references, date ranges, UTF-8) and throws
// WireError naming the first fault; it never reads out of bounds.
std::string encodePacket(const ds::DataPacket &packet);
ds::DataPacket decodePacket(std::string_view bytes);

} // namespace rpc
