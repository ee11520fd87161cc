#include "ByteBuffers.h"

namespace rpc {

grpc::ByteBuffer byteBufferOf(std::string bytes)
{
    auto *owned = new std::string(std::move(bytes));
    grpc::Slice slice(owned->data(), owned->size(), [](void *p) { delete static_cast<std::string *>(p); }, owned);
    return grpc::ByteBuffer(&slice, 1);
}

std::optional<std::string_view> bytesOf(const grpc::ByteBuffer &buffer, grpc::Slice &slice)
{
    if (!buffer.TrySingleSlice(&slice).ok() && !buffer.DumpToSingleSlice(&slice).ok())
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(slice.begin()), slice.size());
}

} // namespace rpc
