#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The protobuf encoding itself, for the messages the product reads and writes by hand (data
// packets): varints, zigzag, fixed 64-bit values, length-delimited fields, and the skipping of
// unknown fields. Readers are bounds-checked; writers fill a buffer sized beforehand, or append.
namespace rpc::proto {

enum WireType : uint32_t { Varint = 0, Fixed64 = 1, LengthDelimited = 2, StartGroup = 3, EndGroup = 4, Fixed32 = 5 };

// Bytes that are not a protobuf encoding (truncated, an overlong varint, a bad tag).
class Malformed : public std::runtime_error {
public:
    Malformed() : std::runtime_error("malformed protobuf encoding") {}
};

inline size_t varintSize(uint64_t v)
{
    return size_t((63 - __builtin_clzll(v | 1)) * 9 + 73) / 64;
}
inline uint64_t zigzag(int64_t v)
{
    return (uint64_t(v) << 1) ^ uint64_t(v >> 63);
}
inline int64_t unzigzag(uint64_t v)
{
    return int64_t(v >> 1) ^ -int64_t(v & 1);
}
// int32 and enum values travel as their 64-bit sign extension.
inline uint64_t int32Varint(int32_t v)
{
    return uint64_t(int64_t(v));
}
inline size_t tagSize(uint32_t field)
{
    return varintSize(uint64_t(field) << 3);
}

// The varint at `p`, whose first byte has the continuation bit, where at least ten bytes lie: as
// many as a varint may take. Each next byte's value minus one, in its place, also takes away the
// continuation bit of the byte before it, so no byte needs masking.
[[gnu::always_inline]] inline uint64_t longVarint(const uint8_t *&p)
{
    uint64_t v = p[0];
#pragma GCC unroll 9
    for (int i = 1; i < 10; ++i) {
        const uint64_t b = p[i];
        v += (b - 1) << (7 * i);
        if (b < 0x80) {
            p += i + 1;
            return v;
        }
    }
    throw Malformed(); // more than ten bytes
}

// Writes `v` as a varint at `p`, where room for it lies; returns the end of what it wrote.
inline uint8_t *putVarint(uint8_t *p, uint64_t v)
{
    while (v >= 0x80) {
        *p++ = uint8_t(v | 0x80);
        v >>= 7;
    }
    *p++ = uint8_t(v);
    return p;
}

struct Tag {
    uint32_t field;
    WireType type;
};

// Reads one message's fields in order, within the bytes it was given.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : p_(reinterpret_cast<const uint8_t *>(bytes.data())), end_(p_ + bytes.size())
    {
    }

    bool atEnd() const { return p_ == end_; }

    // A tag takes at most five bytes, as protobuf reads it: a longer one, even padded with
    // zeros, is malformed, and the bits of the fifth byte past the 32 of a tag are dropped.
    Tag tag()
    {
        const uint8_t *start = p_;
        const auto t = uint32_t(varint());
        if (p_ - start > 5 || (t >> 3) == 0 || (t & 7) > Fixed32)
            throw Malformed();
        return {t >> 3, WireType(t & 7)};
    }

    uint64_t varint()
    {
        if (p_ < end_ && *p_ < 0x80)
            return *p_++;
        if (end_ - p_ >= 10)
            return longVarint(p_);
        return slowVarint();
    }

    uint64_t fixed64()
    {
        if (end_ - p_ < 8)
            throw Malformed();
        uint64_t v;
        std::memcpy(&v, p_, 8);
        p_ += 8;
        return v;
    }

    std::string_view lengthDelimited()
    {
        const uint64_t n = varint();
        if (n > uint64_t(end_ - p_))
            throw Malformed();
        const char *start = reinterpret_cast<const char *>(p_);
        p_ += n;
        return {start, size_t(n)};
    }

    // Skips a field the reader does not know, or one that came with another wire type than its
    // declaration's (the protobuf rule: such a field is unknown).
    void skip(Tag t, int depth = 0);

private:
    uint64_t slowVarint();

    const uint8_t *p_;
    const uint8_t *end_;
};

// Counts the bytes a message takes; has the interface of Writer. It records the body size of
// every nested message (see message()) in `sizes`, in the order they start, for the Writer that
// writes the same message next.
class Counter {
public:
    explicit Counter(std::vector<size_t> &sizes) : sizes_(sizes) {}
    size_t size() const { return n_; }
    void tag(uint32_t field, WireType type) { n_ += varintSize((uint64_t(field) << 3) | type); }
    void varint(uint64_t v) { n_ += varintSize(v); }
    void fixed64(uint64_t) { n_ += 8; }
    void raw(const void *, size_t n) { n_ += n; }
    void add(size_t n) { n_ += n; }
    std::vector<size_t> &sizes() const { return sizes_; }

private:
    size_t n_ = 0;
    std::vector<size_t> &sizes_;
};

// Writes into a buffer of the exact size the message takes, with the nested messages' body sizes
// a Counter recorded over the same message.
class Writer {
public:
    Writer(size_t size, const std::vector<size_t> &sizes)
        : out_(size, '\0'), p_(reinterpret_cast<uint8_t *>(out_.data())), sizes_(sizes)
    {
    }

    void tag(uint32_t field, WireType type) { varint((uint64_t(field) << 3) | type); }
    void varint(uint64_t v) { p_ = putVarint(p_, v); }
    void fixed64(uint64_t v)
    {
        std::memcpy(p_, &v, 8);
        p_ += 8;
    }
    void raw(const void *data, size_t n)
    {
        if (n)
            std::memcpy(p_, data, n);
        p_ += n;
    }
    // `n` varints of 0, a byte each: the buffer starts zeroed.
    void zeros(size_t n) { p_ += n; }
    // The body size of the next nested message, in the order they start.
    size_t nextSize() { return sizes_[next_++]; }
    // The bytes written; they must fill the size given.
    std::string finish() &&;

private:
    std::string out_;
    uint8_t *p_;
    const std::vector<size_t> &sizes_;
    size_t next_ = 0;
};

// Writes at the end of a string, growing it, in one pass: a nested message's length is known
// only once its body is written (see message()), so a byte is kept for it, the room of the
// length of a body under 128 bytes, and the body moves up in the rare case it needs more.
class Appender {
public:
    // Appends to `out`, which finish() leaves holding what was there and what was written.
    explicit Appender(std::string &out) : out_(out), n_(out.size()) {}

    void tag(uint32_t field, WireType type) { varint((uint64_t(field) << 3) | type); }
    void varint(uint64_t v) { n_ = size_t(putVarint(room(10), v) - data()); }
    void fixed64(uint64_t v)
    {
        std::memcpy(room(8), &v, 8);
        n_ += 8;
    }
    void raw(const void *bytes, size_t n)
    {
        if (n)
            std::memcpy(room(n), bytes, n);
        n_ += n;
    }
    // Keeps a byte for the length of the body that follows; returns where it is, for close().
    size_t open()
    {
        *room(1) = 0;
        return n_++;
    }
    // Writes the length of the body written since open(`at`) in front of it.
    void close(size_t at)
    {
        const size_t body = n_ - at - 1;
        if (body < 0x80)
            data()[at] = uint8_t(body);
        else
            closeLong(at, body);
    }
    void finish() { out_.resize(n_); }

private:
    uint8_t *data() { return reinterpret_cast<uint8_t *>(out_.data()); }
    // Where `n` more bytes go, the string grown to hold them and a little more (its capacity
    // grows geometrically; only the bytes added to its size are cleared).
    uint8_t *room(size_t n)
    {
        if (out_.size() - n_ < n)
            grow(n);
        return data() + n_;
    }
    // The rare paths, out of line, so that the common ones are inlined where they are called.
    void grow(size_t n);
    void closeLong(size_t at, size_t body);

    std::string &out_;
    size_t n_; // the bytes written; the string's size beyond them is room
};

// A length-delimited field whose body `write(out)` writes, with Counter and then Writer, or with
// Appender. Counting records the body's size; writing takes it back, so that each body is counted
// once; appending writes the length after the body.
template <typename Out, typename Body> void message(Out &out, uint32_t field, Body &&write)
{
    if constexpr (std::is_same_v<Out, Counter>) {
        std::vector<size_t> &sizes = out.sizes();
        const size_t slot = sizes.size();
        sizes.push_back(0);
        Counter body(sizes);
        write(body);
        sizes[slot] = body.size();
        out.tag(field, LengthDelimited);
        out.varint(body.size());
        out.add(body.size());
    } else if constexpr (std::is_same_v<Out, Appender>) {
        out.tag(field, LengthDelimited);
        const size_t at = out.open();
        write(out);
        out.close(at);
    } else {
        const size_t size = out.nextSize();
        out.tag(field, LengthDelimited);
        out.varint(size);
        write(out);
    }
}

template <typename Out> void bytesField(Out &out, uint32_t field, std::string_view bytes)
{
    out.tag(field, LengthDelimited);
    out.varint(bytes.size());
    out.raw(bytes.data(), bytes.size());
}

} // namespace rpc::proto
