/*
 * Changes one thing inside a serialized protobuf message and serializes it again. mutateMessage
 * parses the bytes, has collect list the fields of the message and of those nested in it, and
 * gathers the names in use. One seeded generator then picks a slot and what happens to it: a
 * repeated element may be dropped or copied, otherwise setValue writes a value of the field's
 * type. The slots point into the parsed message, so it must outlive them, and no message may be
 * removed between the listing and the change.
 */
#include "fuzz/MessageMutator.h"

#include <google/protobuf/descriptor.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// One field of one message inside the input, set or not.
struct Slot {
    Message *message;
    const FieldDescriptor *field;
};

// Goes depth first: a message's field is listed before the fields of the messages under it. Unset
// fields are listed too, so that a mutation can fill them.
void collect(Message &message, std::vector<Slot> &slots)
{
    const auto *descriptor = message.GetDescriptor();
    const Reflection *reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor *field = descriptor->field(i);
        slots.push_back({&message, field});
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        if (field->is_repeated()) {
            for (int k = 0; k < reflection->FieldSize(message, field); ++k)
                collect(*reflection->MutableRepeatedMessage(&message, field, k), slots);
        } else if (reflection->HasField(message, field)) {
            // Entered only when set, because MutableMessage would create an absent message, and a
            // type that contains itself would then never end.
            collect(*reflection->MutableMessage(&message, field), slots);
        }
    }
}

// The caller builds the whole list before the draw, so an entry that calls random() uses up a
// number even when another entry is picked.
template <typename T> T pick(std::mt19937 &random, std::initializer_list<T> values)
{
    return values.begin()[random() % values.size()];
}

constexpr int64_t CalendarEnd = int64_t(5'373'485) * 86'400'000; // the first packed date-time past it

// A value near what the reader checks, of the field's type; a text from the input's own names.
void setValue(Message &message, const FieldDescriptor *field, int index, std::mt19937 &random,
              const std::vector<std::string> &names)
{
    const Reflection *r = message.GetReflection();
    const bool repeated = field->is_repeated();
    // 9999 to 10001 lie around the widest display width the codec keeps, and 1 << 20 with its
    // successor around the largest field size it accepts.
    const auto int32Value = [&] {
        return pick<int32_t>(random, {0, 1, -1, 2, 3, 4, 7, 8, 9, 9999, 10000, 10001, 1 << 20, (1 << 20) + 1,
                                      std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                                      int32_t(random())});
    };
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
        const int32_t v = int32Value();
        repeated ? r->SetRepeatedInt32(&message, field, index, v) : r->SetInt32(&message, field, v);
        break;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
        const auto v =
            pick<uint32_t>(random, {0, 1, 2, 3, 4, 5, 100, std::numeric_limits<uint32_t>::max(), uint32_t(random())});
        repeated ? r->SetRepeatedUInt32(&message, field, index, v) : r->SetUInt32(&message, field, v);
        break;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
        // 86,399,999 is the last millisecond of day 0 and 86,400,000 the first of day 1. The
        // shifted draw stays below 2^52, about ten times the calendar's end, so it can fall on
        // either side of it.
        const auto v = pick<int64_t>(random, {0, 1, -1, CalendarEnd - 1, CalendarEnd, 86'400'000 - 1, 86'400'000,
                                              std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                              int64_t(random()) << 20});
        repeated ? r->SetRepeatedInt64(&message, field, index, v) : r->SetInt64(&message, field, v);
        break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
        const auto v =
            pick<double>(random, {0.0, -0.0, 1.5, -2.25, std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::denorm_min(), 1e300});
        repeated ? r->SetRepeatedDouble(&message, field, index, v) : r->SetDouble(&message, field, v);
        break;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
        repeated ? r->SetRepeatedBool(&message, field, index, !r->GetRepeatedBool(message, field, index))
                 : r->SetBool(&message, field, !r->GetBool(message, field));
        break;
    case FieldDescriptor::CPPTYPE_ENUM: {
        const int v = pick<int>(random, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8});
        repeated ? r->SetRepeatedEnumValue(&message, field, index, v) : r->SetEnumValue(&message, field, v);
        break;
    }
    // Flipping a bit keeps the length, so a bitmap or the joined texts still pass the size checks
    // and the change reaches the checks on content. Replacing the value tests the lengths instead.
    case FieldDescriptor::CPPTYPE_STRING: {
        std::string v = repeated ? r->GetRepeatedString(message, field, index) : r->GetString(message, field);
        if (field->type() == FieldDescriptor::TYPE_BYTES && !v.empty() && random() % 2) {
            v[random() % v.size()] ^= char(1u << (random() % 8)); // a bit of a bitmap or a text
        } else {
            // The name itself can make a duplicate, and the name with an x a near miss.
            const std::string other = names.empty() ? std::string() : names[random() % names.size()];
            v = pick<std::string>(random, {"", "a", "\xc3\xa7", "ABCD", "\xf0\x9f\x98\x80", other, other + "x"});
        }
        repeated ? r->SetRepeatedString(&message, field, index, v) : r->SetString(&message, field, v);
        break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
        if (!repeated)
            r->MutableMessage(&message, field); // now present, if empty
        break;
    default:
        break;
    }
}

} // namespace

size_t mutateMessage(const Message &prototype, uint8_t *data, size_t size, size_t maxSize, unsigned seed)
{
    std::unique_ptr<Message> message(prototype.New());
    if (!message->ParseFromArray(data, int(size)))
        return 0;
    std::vector<Slot> slots;
    collect(*message, slots);
    std::vector<std::string> names;
    for (const Slot &s : slots)
        if (s.field->name() == "name" && s.message->GetReflection()->HasField(*s.message, s.field))
            names.push_back(s.message->GetReflection()->GetString(*s.message, s.field));
    std::mt19937 random(seed);
    const Slot slot = slots[random() % slots.size()];
    const Reflection *r = slot.message->GetReflection();
    if (slot.field->is_repeated()) {
        const int n = r->FieldSize(*slot.message, slot.field);
        const unsigned op = random() % 4;
        // The last element takes the place of the dropped one: dropping index 1 of a, b, c, d
        // leaves a, d, c. Lists that must be in order can thus lose their order as well.
        if (n > 0 && op == 0) {
            r->SwapElements(slot.message, slot.field, int(random() % unsigned(n)), n - 1);
            r->RemoveLast(slot.message, slot.field);
        } else if (n > 0 && op == 1 && slot.field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            // n was counted before the append, so the source is one of the old elements and not
            // the new, empty one.
            r->AddMessage(slot.message, slot.field)
                ->CopyFrom(r->GetRepeatedMessage(*slot.message, slot.field, int(random() % unsigned(n))));
        } else if (n > 0) {
            setValue(*slot.message, slot.field, int(random() % unsigned(n)), random, names);
        }
    } else {
        setValue(*slot.message, slot.field, 0, random, names);
    }
    const std::string bytes = message->SerializeAsString();
    // Checked before the copy, so the caller's buffer is untouched when the result does not fit.
    if (bytes.size() > maxSize)
        return 0;
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}
