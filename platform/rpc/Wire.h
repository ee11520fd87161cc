#pragma once

#include "call_wire.pb.h"
#include "wire.pb.h"

namespace rpc {
// The generated messages of wire.proto: what peers speak.
namespace wire = ::menuapproval::wire;
// The Call messages as the product's client and server hold them, data packets as their bytes:
// call_wire.proto, derived from wire.proto at build time (CallWireSchema.cpp), the same encoding.
namespace callwire = ::menuapproval::callwire;
} // namespace rpc
