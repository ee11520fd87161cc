#pragma once

#include <cstddef>
#include <cstdint>

#include <google/protobuf/message.h>

// A mutation that keeps an input a message: `data` is parsed as `prototype`'s type, one value
// somewhere inside is set to a value near a boundary the reader checks (a count, a size, the
// calendar's end, a NaN, a name given twice), or one repeated element is dropped or doubled, and
// the message is written back. Byte mutations mostly break a packet where its first check refuses
// it; these keep most packets readable, so that the two codecs compare the values they read.
//
// Returns the new size, or 0 when the bytes are not the message or the result would not fit.
size_t mutateMessage(const google::protobuf::Message &prototype, uint8_t *data, size_t size, size_t maxSize,
                     unsigned seed);
