#pragma once

#include "Wire.h"

#include <QVariant>
#include <QVector>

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

} // namespace rpc
