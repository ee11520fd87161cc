#include "platform/rpc/ByteBuffers.h"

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

SliceStream::SliceStream(grpc::ByteBuffer &buffer) : readable_(buffer.Dump(&slices_).ok())
{
    buffer.Clear();
}

bool SliceStream::Next(const void **data, int *size)
{
    if (backedUp_ > 0) {
        const grpc::Slice &current = slices_[next_ - 1];
        *data = current.end() - backedUp_;
        *size = backedUp_;
        read_ += backedUp_;
        backedUp_ = 0;
        return true;
    }
    if (next_ > 0)
        slices_[next_ - 1] = grpc::Slice(); // read through: let it go
    while (next_ < slices_.size() && slices_[next_].size() == 0)
        ++next_;
    if (next_ == slices_.size())
        return false;
    const grpc::Slice &current = slices_[next_++];
    *data = current.begin();
    *size = int(current.size());
    read_ += *size;
    return true;
}

void SliceStream::BackUp(int count)
{
    backedUp_ = count;
    read_ -= count;
}

bool SliceStream::Skip(int count)
{
    const void *data = nullptr;
    int size = 0;
    while (count > 0) {
        if (!Next(&data, &size))
            return false;
        if (size > count) {
            BackUp(size - count);
            return true;
        }
        count -= size;
    }
    return true;
}

} // namespace rpc
