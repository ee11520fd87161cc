#pragma once

#include "platform/dataset/DataPacket.h"

#include <QString>
#include <stdexcept>
#include <string>
#include <string_view>

// The data packet codec over protobuf's generated DataPacketMessage: the reference that the
// hand-written codec (PacketCodec.h) is held to. It follows docs/wire.md, "Data packets", in the
// plainest way, one message and one value at a time, with no regard for speed.
namespace reference {

// A packet the reference refuses; the text says why, for the report of a disagreement.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The packet the bytes hold, with its columns built value by value; throws Refused for bytes
// protobuf does not read as a DataPacketMessage and for every fault docs/wire.md lists.
ds::DataPacket decodePacket(std::string_view bytes);

// The packet as protobuf serializes its message, written from the packet's values.
std::string encodePacket(const ds::DataPacket &packet);

// The first difference between the two packets' definitions, rows, values, states, loaded values
// and change logs, or an empty text when they hold the same; floats compare by their bits.
QString difference(const ds::DataPacket &a, const ds::DataPacket &b);

// Whether the packet's columns hold what docs/wire.md writes: a Null bitmap only when some row is
// Null and no bit past the last row, an empty text or zero under every Null row. Only then is the
// hand-written encoding of the packet protobuf's own, byte for byte.
bool holdsCanonicalColumns(const ds::DataPacket &packet);

} // namespace reference
