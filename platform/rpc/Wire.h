#pragma once

#include "wire.pb.h"

namespace rpc {
// The generated messages of wire.proto.
namespace wire = ::menuapproval::wire;
} // namespace rpc
