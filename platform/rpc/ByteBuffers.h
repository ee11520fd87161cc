#pragma once

#include <grpcpp/support/byte_buffer.h>
#include <optional>
#include <string>
#include <string_view>

namespace rpc {

// A message's bytes as gRPC's buffer, which takes them over instead of copying them.
grpc::ByteBuffer byteBufferOf(std::string bytes);

// A received buffer's bytes in one piece: its own slice when it holds one, otherwise its slices
// joined into `slice`. None when the buffer cannot be read.
std::optional<std::string_view> bytesOf(const grpc::ByteBuffer &buffer, grpc::Slice &slice);

} // namespace rpc
