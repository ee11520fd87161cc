#pragma once

#include "platform/dataset/FieldDef.h"
#include "platform/rpc/Wire.h"

#include <cstdint>
#include <optional>
#include <utility>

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

// The wire's kind of each of the data set's field kinds, read in both directions.
constexpr std::pair<ds::FieldKind, wire::FieldKind> fieldKinds[] = {
    {ds::FieldKind::String, wire::FIELD_TEXT},       {ds::FieldKind::FixedString, wire::FIELD_FIXED_TEXT},
    {ds::FieldKind::DateTime, wire::FIELD_DATE_TIME}, {ds::FieldKind::Integer, wire::FIELD_INTEGER},
    {ds::FieldKind::Float, wire::FIELD_FLOAT},        {ds::FieldKind::Boolean, wire::FIELD_BOOLEAN},
    {ds::FieldKind::Memo, wire::FIELD_LONG_TEXT}};

inline wire::FieldKind wireKind(ds::FieldKind kind)
{
    for (const auto &[own, onWire] : fieldKinds)
        if (own == kind)
            return onWire;
    return wire::FIELD_TEXT;
}

// The data set's kind of a wire kind; none for a value the wire does not define.
inline std::optional<ds::FieldKind> fieldKindOf(int onWire)
{
    for (const auto &[own, kind] : fieldKinds)
        if (int(kind) == onWire)
            return own;
    return std::nullopt;
}

} // namespace rpc::packetfields
