#pragma once

#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/message_lite.h>
#include <grpcpp/support/byte_buffer.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rpc {

// The size from which a Call's message goes gzip-compressed, where the peer offered it: below it
// the message is sent as it is, since a small message's bytes cost less on any link than the time
// to compress them.
constexpr size_t CompressFromBytes = 16 * 1024;

// A message's bytes as gRPC's buffer, which takes them over instead of copying them.
grpc::ByteBuffer byteBufferOf(std::string bytes);
// A message as gRPC's buffer, serialized as it is now, with its long bytes fields (a data
// packet's) not copied: the buffer's slices point into the message, which they keep alive until
// gRPC lets the last of them go. The message must not change from then on.
grpc::ByteBuffer byteBufferOf(std::shared_ptr<const google::protobuf::MessageLite> message);

// A received buffer's bytes in one piece: its own slice when it holds one, otherwise its slices
// joined into `slice`. None when the buffer cannot be read.
std::optional<std::string_view> bytesOf(const grpc::ByteBuffer &buffer, grpc::Slice &slice);

// A received buffer's bytes read where gRPC put them, slice after slice, for protobuf to parse
// without joining them first. The stream takes the buffer's slices over (the buffer is left
// empty) and lets each go as soon as the reading moves past it: parsing a reply holds its
// received bytes and the message they become only a slice at a time.
class SliceStream : public google::protobuf::io::ZeroCopyInputStream {
public:
    explicit SliceStream(grpc::ByteBuffer &buffer);
    // False when the buffer could not be read: the stream then holds no bytes.
    bool isReadable() const { return readable_; }

    bool Next(const void **data, int *size) override;
    void BackUp(int count) override;
    bool Skip(int count) override;
    int64_t ByteCount() const override { return read_; }

private:
    std::vector<grpc::Slice> slices_;
    bool readable_ = false;
    size_t next_ = 0;  // the slice Next() hands out after the current one
    int backedUp_ = 0; // the current slice's bytes handed back, which the next Next() hands again
    int64_t read_ = 0;
};

} // namespace rpc
