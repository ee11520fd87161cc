#pragma once

#include <cstdint>

// Field numbers of DataPacketMessage and its parts, as wire.proto declares them: the packet codec
// reads and writes these messages by hand.
namespace rpc::packetfields {

namespace packet {
constexpr uint32_t Fields = 1, RowCount = 2, Columns = 3, States = 4, Loaded = 5, Changes = 6;
}
namespace definition {
constexpr uint32_t Name = 1, Kind = 2, Size = 3, DisplayLabel = 4, DisplayWidth = 5, Hidden = 6, ReadOnly = 7,
                   EditMask = 8, ProviderFlags = 9;
}
namespace column {
constexpr uint32_t Nulls = 1, TextData = 2, TextLengths = 3, Integers = 4, DateTimes = 5, Floats = 6, Booleans = 7;
}
namespace cell {
constexpr uint32_t Bool = 1, Int = 2, Float = 3, Text = 4, DateTime = 5;
}
namespace sparse {
constexpr uint32_t Row = 1, Fields = 2, Values = 3;
}
namespace change {
constexpr uint32_t Kind = 1, Row = 2, Before = 3, PreviousState = 4;
}

} // namespace rpc::packetfields
