#include "platform/rpc/ProtoEncoding.h"

#include <cassert>

namespace rpc::proto {

namespace {
// How deep groups of unknown fields may nest, as protobuf's own parser allows.
constexpr int MaxGroupDepth = 100;
} // namespace

// Near the end of the bytes: every byte is checked to be there.
uint64_t Reader::slowVarint()
{
    uint64_t v = 0;
    for (int shift = 0; shift < 70; shift += 7) { // bits past the 64th are dropped, as protobuf does
        if (p_ == end_)
            throw Malformed();
        const uint8_t b = *p_++;
        v |= uint64_t(b & 0x7F) << shift;
        if (b < 0x80)
            return v;
    }
    throw Malformed(); // more than ten bytes
}

void Reader::skip(Tag t, int depth)
{
    switch (t.type) {
    case Varint:
        varint();
        return;
    case Fixed64:
        fixed64();
        return;
    case LengthDelimited:
        lengthDelimited();
        return;
    case Fixed32:
        if (end_ - p_ < 4)
            throw Malformed();
        p_ += 4;
        return;
    case StartGroup:
        if (depth >= MaxGroupDepth)
            throw Malformed();
        for (;;) {
            if (atEnd())
                throw Malformed();
            const Tag inner = tag();
            if (inner.type == EndGroup) {
                if (inner.field != t.field)
                    throw Malformed();
                return;
            }
            skip(inner, depth + 1);
        }
    case EndGroup:
        break;
    }
    throw Malformed(); // an end of group that none started
}

void Appender::grow(size_t n)
{
    out_.resize(n_ + n + 4096);
}

// A body of 128 bytes or more: its length takes more than the byte kept, and the body moves up.
void Appender::closeLong(size_t at, size_t body)
{
    const size_t extra = varintSize(body) - 1;
    room(extra);
    std::memmove(data() + at + 1 + extra, data() + at + 1, body);
    n_ += extra;
    putVarint(data() + at, body);
}

std::string Writer::finish() &&
{
    assert(p_ == reinterpret_cast<uint8_t *>(out_.data()) + out_.size());
    return std::move(out_);
}

} // namespace rpc::proto
