/*
 * Moves serialized bytes into and out of gRPC buffers while copying little. For a message,
 * protobuf writes into SliceSink, which collects slices in output order, and finish() makes the
 * buffer of them. For reading, bytesOf() gives one contiguous view, while SliceStream feeds a
 * parser slice by slice and releases each slice once it is read through.
 */
#include "platform/rpc/ByteBuffers.h"

#include <google/protobuf/io/coded_stream.h>
#include <utility>

namespace rpc {

namespace {

// The bytes as a slice that owns them.
grpc::Slice sliceOf(std::string bytes)
{
    // On the heap the string keeps its address until the slice's last reference runs the deleter.
    auto *owned = new std::string(std::move(bytes));
    return grpc::Slice(
        owned->data(), owned->size(), [](void *p) { delete static_cast<std::string *>(p); }, owned);
}

// Gathers a message's serialized bytes as slices: the short fields written into buffers of its
// own, the long ones (which protobuf hands over aliased) left where they are in the message,
// each of their slices keeping the message alive.
class SliceSink : public google::protobuf::io::ZeroCopyOutputStream {
public:
    explicit SliceSink(std::shared_ptr<const void> keep) : keep_(std::move(keep)) {}

    bool Next(void **data, int *size) override
    {
        constexpr size_t Room = 8 * 1024;
        const size_t at = pending_.size();
        // Resizing may move the storage, so the pointer is taken afterwards, from the offset saved
        // before.
        pending_.resize(at + Room);
        *data = pending_.data() + at;
        *size = int(Room);
        count_ += int64_t(Room);
        return true;
    }
    void BackUp(int count) override
    {
        // Gives back the unused tail: if 100 of the 8192 bytes were written, count is 8092.
        pending_.resize(pending_.size() - size_t(count));
        count_ -= count;
    }
    int64_t ByteCount() const override { return count_; }
    bool AllowsAliasing() const override { return true; }
    bool WriteAliasedRaw(const void *data, int size) override
    {
        // The short fields written so far must become a slice first, or the bytes would change
        // order.
        flush();
        auto *keep = new std::shared_ptr<const void>(keep_);
        slices_.emplace_back(
            const_cast<void *>(data), size_t(size),
            [](void *p) { delete static_cast<std::shared_ptr<const void> *>(p); }, keep);
        count_ += size;
        return true;
    }
    grpc::ByteBuffer finish()
    {
        flush();
        return grpc::ByteBuffer(slices_.data(), slices_.size());
    }

private:
    void flush()
    {
        if (!pending_.empty())
            slices_.push_back(sliceOf(std::exchange(pending_, std::string())));
    }

    std::shared_ptr<const void> keep_;
    std::string pending_; // written since the last slice
    std::vector<grpc::Slice> slices_;
    int64_t count_ = 0;
};

} // namespace

grpc::ByteBuffer byteBufferOf(std::string bytes)
{
    grpc::Slice slice = sliceOf(std::move(bytes));
    return grpc::ByteBuffer(&slice, 1);
}

grpc::ByteBuffer byteBufferOf(std::shared_ptr<const google::protobuf::MessageLite> message)
{
    // Taken before the pointer moves into the sink, whose keep_ then holds the message alive.
    const google::protobuf::MessageLite &m = *message;
    m.ByteSizeLong(); // the sizes the serializing writes
    SliceSink sink(std::move(message));
    {
        // The inner scope matters: the coded stream returns its unused room through BackUp() when
        // destroyed, which must come before finish().
        google::protobuf::io::CodedOutputStream out(&sink);
        out.EnableAliasing(true);
        m.SerializeWithCachedSizes(&out);
    }
    return sink.finish();
}

std::optional<std::string_view> bytesOf(const grpc::ByteBuffer &buffer, grpc::Slice &slice)
{
    // A single slice is taken without copying; several are joined into one. The view points into
    // `slice`, which the caller must keep in place while using it.
    if (!buffer.TrySingleSlice(&slice).ok() && !buffer.DumpToSingleSlice(&slice).ok())
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(slice.begin()), slice.size());
}

SliceStream::SliceStream(grpc::ByteBuffer &buffer) : readable_(buffer.Dump(&slices_).ok())
{
    // Drops the buffer's own references, so that a slice released in Next() can be freed.
    buffer.Clear();
}

bool SliceStream::Next(const void **data, int *size)
{
    if (backedUp_ > 0) {
        // next_ is already past the slice last handed out, so its unread tail lies in
        // slices_[next_ - 1].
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
            // Skip(10) over slices of 6 and 9 bytes needs 4 from the second and gives 5 back.
            BackUp(size - count);
            return true;
        }
        count -= size;
    }
    return true;
}

} // namespace rpc
