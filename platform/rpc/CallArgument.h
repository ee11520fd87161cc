#pragma once

#include "platform/rpc/MethodContract.h"
#include "platform/rpc/Wire.h"

#include <QVariant>
#include <QVector>
#include <optional>

namespace rpc {

// A positional argument of a late-bound call.
struct CallArgument {
    wire::ArgumentKind kind = wire::ARG_TEXT;
    QVariant value;
};

// What a call returns: the reply value and the texts the server left in the in-out arguments,
// by argument position.
struct CallResult {
    QVariant result;
    QVector<QPair<int, QString>> inOut;
};

// An argument kind of the contracts as the wire codes it, and back.
inline wire::ArgumentKind wireKind(contracts::ArgKind kind)
{
    switch (kind) {
    case contracts::ArgKind::Text:
        return wire::ARG_TEXT;
    case contracts::ArgKind::TextInOut:
        return wire::ARG_TEXT_IN_OUT;
    case contracts::ArgKind::Date:
        return wire::ARG_DATE;
    case contracts::ArgKind::Variant:
        return wire::ARG_VARIANT;
    }
    return wire::ARG_TEXT;
}

// Nothing for a value no kind has (the wire's enums are open).
inline std::optional<contracts::ArgKind> contractKind(int kind)
{
    switch (kind) {
    case wire::ARG_TEXT:
        return contracts::ArgKind::Text;
    case wire::ARG_TEXT_IN_OUT:
        return contracts::ArgKind::TextInOut;
    case wire::ARG_DATE:
        return contracts::ArgKind::Date;
    case wire::ARG_VARIANT:
        return contracts::ArgKind::Variant;
    default:
        return std::nullopt;
    }
}

} // namespace rpc
