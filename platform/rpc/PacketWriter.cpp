// Writing a data packet as the bytes of its DataPacketMessage, straight from the packet's columns:
// the canonical encoding protobuf itself would give the same message (fields in number order,
// default scalars left out, repeated numbers packed), with no message object per value.

#include "platform/rpc/PacketCodec.h"

#include "platform/rpc/PacketFields.h"
#include "platform/rpc/ProtoEncoding.h"
#include "platform/rpc/Wire.h"

#include <bit>
#include <vector>

namespace rpc {

using ds::FieldKind;
using namespace proto;
namespace pf = packetfields;

namespace {

// ---- UTF-16 to UTF-8 without a buffer of its own: counted, then written in place ----

// A lone surrogate becomes U+FFFD, as it does in QString::toUtf8.
template <typename Visit> void forEachUtf8Char(QStringView text, Visit visit)
{
    // Joins a surrogate pair into one code point and hands `visit` whole characters, so the
    // counting and the writing walk in textField both see the same sequence. The units D83D DE00
    // arrive as the single call visit(0x1F600).
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // The bound check comes before text[i + 1] is read, so a high surrogate at the very end
        // falls through to the replacement branch. In a pair, ++i consumes the second unit, which
        // would otherwise be visited again as a lone surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        visit(c);
    }
}

// Has to agree byte for byte with the branches in textField: its result is written as the length
// prefix before any character is.
size_t utf8Size(QStringView text)
{
    size_t n = 0;
    forEachUtf8Char(text, [&](char32_t c) { n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; });
    return n;
}

// `evenIfEmpty` keeps an empty text on the wire as a tag and a length of 0. Definitions pass false
// and drop it as a default; cells pass true, because there a missing field means no value at all.
template <typename Out> void textField(Out &out, uint32_t field, QStringView text, bool evenIfEmpty)
{
    if (text.isEmpty() && !evenIfEmpty)
        return;
    const size_t size = utf8Size(text);
    out.tag(field, LengthDelimited);
    out.varint(size);
    // The counting pass needs only the total, so it skips the second walk over the text.
    if constexpr (std::is_same_v<Out, Counter>) {
        out.add(size);
    } else {
        char bytes[4];
        // The lead byte carries the top bits and each later byte six more. U+00E9 becomes C3 A9;
        // U+20AC becomes E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are 0x02, the low six
        // 0x2C.
        forEachUtf8Char(text, [&](char32_t c) {
            if (c < 0x80) {
                bytes[0] = char(c);
                out.raw(bytes, 1);
            } else if (c < 0x800) {
                bytes[0] = char(0xC0 | (c >> 6));
                bytes[1] = char(0x80 | (c & 0x3F));
                out.raw(bytes, 2);
            } else if (c < 0x10000) {
                bytes[0] = char(0xE0 | (c >> 12));
                bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
                bytes[2] = char(0x80 | (c & 0x3F));
                out.raw(bytes, 3);
            } else {
                bytes[0] = char(0xF0 | (c >> 18));
                bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
                bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
                bytes[3] = char(0x80 | (c & 0x3F));
                out.raw(bytes, 4);
            }
        });
    }
}

// Zero is left out, so this suits only fields where absent and 0 mean the same. writeCell writes
// its tags itself for that reason.
template <typename Out> void int32Field(Out &out, uint32_t field, int32_t value)
{
    if (value == 0)
        return;
    out.tag(field, Varint);
    out.varint(int32Varint(value));
}

template <typename Out> void boolField(Out &out, uint32_t field, bool value)
{
    if (!value)
        return;
    out.tag(field, Varint);
    out.varint(1);
}

// A packed repeated field of varints: `each(visit)` hands every value to `visit`.
template <typename Out, typename Each> void packedVarints(Out &out, uint32_t field, size_t count, Each each)
{
    // An empty list writes nothing, not even a tag. `count` serves only this test; the byte length
    // comes from the values.
    if (count == 0)
        return;
    size_t bytes = 0;
    // The length precedes the values, so `each` runs once to add up sizes and, when writing, again
    // to emit them. It must therefore be repeatable and yield the same values both times. The
    // values 1 and 300 give 1 + 2 = 3 bytes.
    each([&](uint64_t v) { bytes += varintSize(v); });
    out.tag(field, LengthDelimited);
    out.varint(bytes);
    if constexpr (std::is_same_v<Out, Counter>)
        out.add(bytes);
    else
        each([&](uint64_t v) { out.varint(v); });
}

// ---- field definitions ----

template <typename Out> void writeDefinition(Out &out, const ds::FieldDef &f)
{
    textField(out, pf::definition::Name, f.name, false);
    int32Field(out, pf::definition::Kind, pf::wireKind(f.kind));
    int32Field(out, pf::definition::Size, f.size);
    textField(out, pf::definition::DisplayLabel, f.displayLabel, false);
    int32Field(out, pf::definition::DisplayWidth, f.displayWidth);
    // Stored inverted, so that a visible field is the default and costs no bytes.
    boolField(out, pf::definition::Hidden, !f.visible);
    boolField(out, pf::definition::ReadOnly, f.readOnly);
    textField(out, pf::definition::EditMask, f.editMask, false);
    int32Field(out, pf::definition::ProviderFlags, f.providerFlags);
}

// ---- columns: sized once, then written ----

struct ColumnPlan {
    size_t arrayBytes = 0; // the packed values' bytes
    size_t textBytes = 0;
    bool textInOrder = true; // the spans lie one after another over the whole buffer
    // Bytes of the whole column message, without its own tag and length. writeHead counts with it
    // and writeColumn writes it as the prefix.
    size_t body = 0;
};

// All kinds not named here are handled as text, whose array holds the length of each value. The
// default branches in planColumn, writeColumn and writeCell make the same choice.
uint32_t arrayField(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer:
        return pf::column::Integers;
    case FieldKind::DateTime:
        return pf::column::DateTimes;
    case FieldKind::Float:
        return pf::column::Floats;
    case FieldKind::Boolean:
        return pf::column::Booleans;
    default:
        return pf::column::TextLengths;
    }
}

size_t delimitedSize(uint32_t field, size_t bytes)
{
    return tagSize(field) + varintSize(bytes) + bytes;
}

// Works out every length that writeColumn will need. The two must mirror each other, in conditions
// as well as encodings: a change to one alone makes the length prefixes disagree with the bytes
// that follow.
ColumnPlan planColumn(const ds::Column &column)
{
    const ds::Column::Data &d = column.data();
    ColumnPlan plan;
    switch (column.kind()) {
    case FieldKind::Integer:
        for (qint64 v : d.numbers)
            plan.arrayBytes += varintSize(zigzag(v));
        break;
    // Date-times go out as plain varints, not zigzag as integers do, so the size is taken from the
    // unsigned cast, exactly as writeColumn emits it.
    case FieldKind::DateTime:
        for (qint64 v : d.numbers)
            plan.arrayBytes += varintSize(uint64_t(v));
        break;
    case FieldKind::Float:
        plan.arrayBytes = 8 * d.floats.size();
        break;
    case FieldKind::Boolean:
        // One byte per row, since writeColumn reduces each value to 0 or 1.
        plan.arrayBytes = d.numbers.size();
        break;
    default: {
        if (d.spans.empty()) { // every text empty: a length of 0 for each
            plan.arrayBytes = size_t(column.size());
            break;
        }
        size_t next = 0;
        for (const ds::TextSpan &span : d.spans) {
            // `next` is where this span would begin if the texts were stored back to back. Spans
            // (start 0, length 3) and (3, 2) stay in order; (3, 2) followed by (0, 3) fails at the
            // first.
            plan.textInOrder = plan.textInOrder && span.start == next;
            next += span.length;
            plan.arrayBytes += varintSize(span.length);
        }
        plan.textBytes = next;
        // Unused bytes at the end of the buffer also rule out the single copy, because writeColumn
        // would then send more than `textBytes`.
        plan.textInOrder = plan.textInOrder && next == d.text.size();
        break;
    }
    }
    if (!d.nulls.empty())
        plan.body += delimitedSize(pf::column::Nulls, d.nulls.size());
    // With no text bytes the data field is dropped, but the lengths below are still counted for
    // each row.
    if (plan.textBytes)
        plan.body += delimitedSize(pf::column::TextData, plan.textBytes);
    if (column.size() > 0)
        plan.body += delimitedSize(arrayField(column.kind()), plan.arrayBytes);
    return plan;
}

void writeColumn(Writer &out, const ds::Column &column, const ColumnPlan &plan)
{
    const ds::Column::Data &d = column.data();
    out.tag(pf::packet::Columns, LengthDelimited);
    out.varint(plan.body);
    if (!d.nulls.empty())
        bytesField(out, pf::column::Nulls, d.nulls);
    if (plan.textBytes) {
        out.tag(pf::column::TextData, LengthDelimited);
        out.varint(plan.textBytes);
        // One copy of the whole buffer when the spans cover it in order; otherwise span by span,
        // which leaves out gaps and puts the texts in row order. Both emit exactly `textBytes`
        // bytes.
        if (plan.textInOrder)
            out.raw(d.text.data(), d.text.size());
        else
            for (const ds::TextSpan &span : d.spans)
                out.raw(d.text.data() + span.start, span.length);
    }
    if (column.size() == 0)
        return;
    out.tag(arrayField(column.kind()), LengthDelimited);
    out.varint(plan.arrayBytes);
    switch (column.kind()) {
    case FieldKind::Integer:
        for (qint64 v : d.numbers)
            out.varint(zigzag(v));
        break;
    case FieldKind::DateTime:
        for (qint64 v : d.numbers)
            out.varint(uint64_t(v));
        break;
    case FieldKind::Float:
        for (double v : d.floats)
            out.fixed64(std::bit_cast<uint64_t>(v));
        break;
    case FieldKind::Boolean:
        // Any nonzero number becomes 1, which keeps every value to the single byte planned for it.
        for (qint64 v : d.numbers)
            out.varint(v != 0);
        break;
    default:
        // Without spans each row gets a zero byte, a varint length of 0, and the loop after it has
        // nothing to do.
        if (d.spans.empty())
            out.zeros(size_t(column.size()));
        for (const ds::TextSpan &span : d.spans)
            out.varint(span.length);
        break;
    }
}

// ---- sparse values: loaded values and logged values that differ ----

template <typename Out> void writeCell(Out &out, const QVariant &v, FieldKind kind)
{
    // An invalid variant leaves the cell message empty. writeSparse still emits that message, so
    // the values stay aligned with their field indexes.
    if (!v.isValid())
        return;
    // Zero, false and empty text are written out here in full, which tells them apart from a cell
    // without a value.
    switch (kind) {
    case FieldKind::DateTime:
        out.tag(pf::cell::DateTime, Varint);
        out.varint(uint64_t(ds::packDateTime(v.toDateTime())));
        break;
    case FieldKind::Integer:
        out.tag(pf::cell::Int, Varint);
        out.varint(zigzag(v.toLongLong()));
        break;
    case FieldKind::Float:
        out.tag(pf::cell::Float, Fixed64);
        out.fixed64(std::bit_cast<uint64_t>(v.toDouble()));
        break;
    case FieldKind::Boolean:
        out.tag(pf::cell::Bool, Varint);
        out.varint(v.toBool());
        break;
    default:
        // A variant that already holds a QString is read in place, sparing a copy. In the other
        // branch the temporary from toString() lives until textField returns, so the view on it
        // stays valid.
        if (v.metaType() == QMetaType::fromType<QString>())
            textField(out, pf::cell::Text, *static_cast<const QString *>(v.constData()), true);
        else
            textField(out, pf::cell::Text, v.toString(), true);
    }
}

// Writes two parallel lists: the field indexes, then one cell message for each. The index also
// picks the kind from `fields`, so it must be a valid position there.
template <typename Out>
void writeSparse(Out &out, const ds::SparseValues &values, const QVector<ds::FieldDef> &fields)
{
    packedVarints(out, pf::sparse::Fields, size_t(values.fields.size()), [&](auto visit) {
        for (int f : values.fields)
            visit(int32Varint(f));
    });
    for (int i = 0; i < values.fields.size(); ++i)
        message(out, pf::sparse::Values, [&](auto &o) { writeCell(o, values.values[i], fields[values.fields[i]].kind); });
}

// ---- the packet ----

// Everything before the loaded rows and the changes, counted and then written.
template <typename Out> void writeHead(Out &out, const ds::DataPacket &packet, const std::vector<ColumnPlan> &plans)
{
    const QVector<ds::FieldDef> &fields = packet.fields();
    for (const ds::FieldDef &f : fields)
        message(out, pf::packet::Fields, [&](auto &o) { writeDefinition(o, f); });
    int32Field(out, pf::packet::RowCount, packet.rowCount());
    // The counting pass takes each column's size from its plan instead of walking the rows again:
    // tag, length prefix and body, the same three parts writeColumn produces.
    for (int f = 0; f < fields.size(); ++f)
        if constexpr (std::is_same_v<Out, Counter>)
            out.add(delimitedSize(pf::packet::Columns, plans[size_t(f)].body));
        else
            writeColumn(out, packet.current()[f], plans[size_t(f)]);
    const QVector<ds::RowState> &states = packet.states();
    packedVarints(out, pf::packet::States, size_t(states.size()), [&](auto visit) {
        for (ds::RowState s : states)
            visit(uint64_t(s));
    });
}

// The loaded rows and the changes: many small messages, each appended in one pass.
void writeTail(Appender &out, const ds::DataPacket &packet)
{
    const QVector<ds::FieldDef> &fields = packet.fields();
    for (const ds::LoadedRow &row : packet.loaded())
        message(out, pf::packet::Loaded, [&](auto &o) {
            int32Field(o, pf::sparse::Row, row.row);
            writeSparse(o, row.values, fields);
        });
    for (const ds::PacketChange &c : packet.changes())
        message(out, pf::packet::Changes, [&](auto &o) {
            int32Field(o, pf::change::Kind, int(c.kind));
            int32Field(o, pf::change::Row, c.row);
            // An insert has no earlier row to record, so `Before` is left out altogether. For
            // other kinds the message is present even if it holds no values.
            if (c.kind != ds::ChangeKind::Insert)
                message(o, pf::change::Before, [&](auto &b) { writeSparse(b, c.before, fields); });
            int32Field(o, pf::change::PreviousState, int(c.previousState));
        });
    out.finish();
}

} // namespace

std::string encodePacket(const ds::DataPacket &packet)
{
    // One plan per field, in field order; writeHead finds a column and its plan by the same index.
    std::vector<ColumnPlan> plans;
    plans.reserve(size_t(packet.fields().size()));
    for (int f = 0; f < packet.fields().size(); ++f)
        plans.push_back(planColumn(packet.current()[f]));
    std::vector<size_t> sizes;
    Counter counter(sizes);
    // Both passes run the same writeHead over the same packet and share `sizes`, so they must meet
    // the messages in the same order. The counter's total has to be known before the writer is
    // created with it.
    writeHead(counter, packet, plans);
    Writer writer(counter.size(), sizes);
    writeHead(writer, packet, plans);
    std::string bytes = std::move(writer).finish();
    // The head must be finished first: the tail goes on to the end of that same string, and
    // writeTail calls finish() before the string is returned.
    Appender tail(bytes);
    writeTail(tail, packet);
    return bytes;
}

} // namespace rpc
