// Reading a data packet from the bytes of its DataPacketMessage in one pass, straight into the
// packet's columns: the packed arrays are decoded into the columns' own vectors and the texts
// copied once into their buffers, with no parse tree in between. The reading follows protobuf's
// rules for what a peer may send (fields in any order, packed or unpacked repeated numbers, the
// last value of a repeated scalar winning, a repeated message merging, unknown fields skipped),
// then checks the packet as a whole.

#include "platform/rpc/PacketCodec.h"

#include "platform/rpc/PacketFields.h"
#include "platform/rpc/ProtoEncoding.h"
#include "platform/rpc/Wire.h"
#include "platform/rpc/WireError.h"

#include <QVarLengthArray>
#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

namespace rpc {

using ds::FieldKind;
using namespace proto;
namespace pf = packetfields;

namespace {

// ---- the message as read, before it is checked ----

struct RawDefinition {
    std::string_view name, label, mask;
    int32_t kind = 0, size = 0, width = 0, flags = 0;
    bool hidden = false, readOnly = false;
};

struct RawColumn {
    std::string_view nulls, text;
    std::vector<ds::TextSpan> spans; // from the lengths, each starting where the previous ends
    size_t emptySpans = 0;           // spans let go as soon as read, every one of them empty
    quint64 textTotal = 0;
    std::vector<qint64> integers, dateTimes, booleans;
    std::vector<double> floats;
};

struct RawCell {
    uint32_t kind = 0; // the field number of the value set, 0 for Null
    uint64_t bits = 0;
    std::string_view text;
};

// Sparse rows name one field or a few (the screen's confirm stamps three, and a row it stamps
// was loaded with four others): their values stay inline, without allocations.
struct RawSparse {
    int32_t row = 0;
    QVarLengthArray<int32_t, 4> fields;
    QVarLengthArray<RawCell, 4> values;
};

struct RawChange {
    int32_t kind = 0, row = 0, previousState = 0;
    bool hasBefore = false;
    RawSparse before;
};

// Loaded rows and changes stay their messages' bytes until they are decoded, one at a time, into
// the packet: the rows read never stand in memory a second time beside the packet they become.
struct RawPacket {
    std::vector<RawDefinition> fields;
    int32_t rowCount = 0;
    std::vector<RawColumn> columns;
    std::vector<int32_t> states;
    std::vector<std::string_view> loaded, changes;
};

int32_t asInt32(uint64_t v)
{
    return int32_t(uint32_t(v));
}

// A repeated field of varints, packed (length-delimited) or one value per tag, appended to `out`;
// `convert` maps each varint to the stored value and is handed back with what state it keeps.
// `expected` is how many values the field should hold in all (the packet's row count, when it
// came first), so that the vector is sized once; it is only a hint, bounded by what the bytes can
// hold. Any other wire type makes the field unknown. The values are written through local
// pointers, so that the loop keeps its state in registers.
template <typename Vector, typename Convert>
Convert readVarints(Reader &in, Tag tag, Vector &out, Convert convert, size_t expected = 0)
{
    if (tag.type == Varint) {
        out.push_back(convert(in.varint()));
        return convert;
    }
    if (tag.type != LengthDelimited) {
        in.skip(tag);
        return convert;
    }
    const std::string_view bytes = in.lengthDelimited();
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const auto *end = p + bytes.size();
    const size_t used = size_t(out.size());
    out.resize(decltype(out.size())(used + std::min(bytes.size(), expected > used ? expected - used : bytes.size() / 8 + 1)));
    auto *next = out.data() + used;
    auto *room = out.data() + out.size();
    const auto put = [&](uint64_t v) {
        if (next == room) { // the hint fell short
            const size_t at = size_t(next - out.data());
            out.resize(2 * out.size() + 1);
            next = out.data() + at;
            room = out.data() + out.size();
        }
        *next++ = convert(v);
    };
    while (end - p >= 10) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (!(word & 0x8080808080808080ULL) && room - next >= 8) { // eight one-byte values
            for (int k = 0; k < 8; ++k)
                next[k] = convert(p[k]);
            next += 8;
            p += 8;
            continue;
        }
        uint64_t v = *p;
        if (v < 0x80)
            ++p;
        else
            v = longVarint(p);
        put(v);
    }
    for (Reader tail(std::string_view(reinterpret_cast<const char *>(p), size_t(end - p))); !tail.atEnd();)
        put(tail.varint());
    out.resize(next - out.data());
    return convert;
}

// A repeated field of a few varints (a sparse row's field numbers), packed or one value per tag:
// appended one at a time, with no sizing of `out` first.
void readFewInt32s(Reader &in, Tag tag, QVarLengthArray<int32_t, 4> &out)
{
    if (tag.type == Varint) {
        out.push_back(asInt32(in.varint()));
    } else if (tag.type == LengthDelimited) {
        for (Reader packed(in.lengthDelimited()); !packed.atEnd();)
            out.push_back(asInt32(packed.varint()));
    } else {
        in.skip(tag);
    }
}

void readDoubles(Reader &in, Tag tag, std::vector<double> &out)
{
    if (tag.type == Fixed64) {
        out.push_back(std::bit_cast<double>(in.fixed64()));
    } else if (tag.type == LengthDelimited) {
        const std::string_view bytes = in.lengthDelimited();
        if (bytes.size() % 8)
            throw Malformed();
        if (bytes.empty()) // an empty packed run: nothing to copy, and no buffer to copy into
            return;
        const size_t first = out.size();
        out.resize(first + bytes.size() / 8);
        std::memcpy(out.data() + first, bytes.data(), bytes.size());
    } else {
        in.skip(tag);
    }
}

enum class Encoding { Ascii, Utf8, Invalid };

// Whether `text` is ASCII, or else well-formed UTF-8: no overlong form, no surrogate, nothing past
// U+10FFFF. Runs of ASCII are skipped eight bytes at a time; the texts of a grid are mostly ASCII.
Encoding encodingOf(std::string_view text)
{
    const auto *p = reinterpret_cast<const uint8_t *>(text.data());
    const auto *end = p + text.size();
    const auto continuation = [](uint8_t b) { return (b & 0xC0) == 0x80; };
    bool ascii = true;
    for (;;) {
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        while (p < end && *p < 0x80)
            ++p;
        if (p == end)
            return ascii ? Encoding::Ascii : Encoding::Utf8;
        ascii = false;
        const uint8_t b = *p;
        if (b >= 0xC2 && b <= 0xDF) {
            if (end - p < 2 || !continuation(p[1]))
                return Encoding::Invalid;
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            // E0 needs A0..BF next (no overlong form), ED needs 80..9F (no surrogate).
            const uint8_t low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
            if (end - p < 3 || p[1] < low || p[1] > high || !continuation(p[2]))
                return Encoding::Invalid;
            p += 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            // F0 needs 90..BF next (no overlong form), F4 needs 80..8F (nothing past U+10FFFF).
            const uint8_t low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
            if (end - p < 4 || p[1] < low || p[1] > high || !continuation(p[2]) || !continuation(p[3]))
                return Encoding::Invalid;
            p += 4;
        } else {
            return Encoding::Invalid;
        }
    }
}

// A string field of the message, which protobuf requires to be UTF-8 wherever it stands.
std::string_view utf8Field(Reader &in)
{
    const std::string_view bytes = in.lengthDelimited();
    if (encodingOf(bytes) == Encoding::Invalid)
        throw WireError(QStringLiteral("O pacote de dados traz um texto que não é UTF-8."));
    return bytes;
}

// The field's value when its wire type is `type`; otherwise the field is skipped as unknown.
bool expect(Reader &in, Tag tag, WireType type)
{
    if (tag.type == type)
        return true;
    in.skip(tag);
    return false;
}

RawDefinition readDefinition(std::string_view bytes)
{
    RawDefinition d;
    Reader in(bytes);
    while (!in.atEnd()) {
        const Tag t = in.tag();
        switch (t.field) {
        case pf::definition::Name:
            if (expect(in, t, LengthDelimited))
                d.name = utf8Field(in);
            break;
        case pf::definition::Kind:
            if (expect(in, t, Varint))
                d.kind = asInt32(in.varint());
            break;
        case pf::definition::Size:
            if (expect(in, t, Varint))
                d.size = asInt32(in.varint());
            break;
        case pf::definition::DisplayLabel:
            if (expect(in, t, LengthDelimited))
                d.label = utf8Field(in);
            break;
        case pf::definition::DisplayWidth:
            if (expect(in, t, Varint))
                d.width = asInt32(in.varint());
            break;
        case pf::definition::Hidden:
            if (expect(in, t, Varint))
                d.hidden = in.varint() != 0;
            break;
        case pf::definition::ReadOnly:
            if (expect(in, t, Varint))
                d.readOnly = in.varint() != 0;
            break;
        case pf::definition::EditMask:
            if (expect(in, t, LengthDelimited))
                d.mask = utf8Field(in);
            break;
        case pf::definition::ProviderFlags:
            if (expect(in, t, Varint))
                d.flags = asInt32(in.varint());
            break;
        default:
            in.skip(t);
        }
    }
    return d;
}

// A text's span from its length, each text starting where the previous one ended.
struct SpanAfter {
    quint64 total;
    ds::TextSpan operator()(uint64_t length)
    {
        const ds::TextSpan span{quint32(total), uint32_t(length)};
        total += span.length;
        return span;
    }
};

void readColumn(std::string_view bytes, RawColumn &c, size_t rows)
{
    Reader in(bytes);
    while (!in.atEnd()) {
        const Tag t = in.tag();
        switch (t.field) {
        case pf::column::Nulls:
            if (expect(in, t, LengthDelimited))
                c.nulls = in.lengthDelimited();
            break;
        case pf::column::TextData:
            if (expect(in, t, LengthDelimited))
                c.text = in.lengthDelimited();
            break;
        case pf::column::TextLengths:
            c.textTotal = readVarints(in, t, c.spans, SpanAfter{c.textTotal}, rows).total;
            break;
        case pf::column::Integers:
            readVarints(in, t, c.integers, [](uint64_t v) { return qint64(unzigzag(v)); }, rows);
            break;
        case pf::column::DateTimes:
            readVarints(in, t, c.dateTimes, [](uint64_t v) { return qint64(v); }, rows);
            break;
        case pf::column::Floats:
            readDoubles(in, t, c.floats);
            break;
        case pf::column::Booleans:
            readVarints(in, t, c.booleans, [](uint64_t v) { return qint64(v != 0); }, rows);
            break;
        default:
            in.skip(t);
        }
    }
    // A column of empty texts (of nulls) needs no span: its spans go before the next column's
    // are read.
    if (c.textTotal == 0 && !c.spans.empty()) {
        c.emptySpans = c.spans.size();
        std::vector<ds::TextSpan>().swap(c.spans);
    }
}

RawCell readCell(std::string_view bytes)
{
    RawCell cell;
    Reader in(bytes);
    while (!in.atEnd()) {
        const Tag t = in.tag();
        switch (t.field) {
        case pf::cell::Bool:
        case pf::cell::Int:
        case pf::cell::DateTime:
            if (expect(in, t, Varint))
                cell = RawCell{t.field, in.varint(), {}};
            break;
        case pf::cell::Float:
            if (expect(in, t, Fixed64))
                cell = RawCell{t.field, in.fixed64(), {}};
            break;
        case pf::cell::Text:
            if (expect(in, t, LengthDelimited))
                cell = RawCell{t.field, 0, utf8Field(in)};
            break;
        default:
            in.skip(t);
        }
    }
    return cell;
}

// Reads into `s`: a second occurrence of the same message merges into the first.
void readSparse(std::string_view bytes, RawSparse &s)
{
    Reader in(bytes);
    while (!in.atEnd()) {
        const Tag t = in.tag();
        switch (t.field) {
        case pf::sparse::Row:
            if (expect(in, t, Varint))
                s.row = asInt32(in.varint());
            break;
        case pf::sparse::Fields:
            readFewInt32s(in, t, s.fields);
            break;
        case pf::sparse::Values:
            if (expect(in, t, LengthDelimited))
                s.values.push_back(readCell(in.lengthDelimited()));
            break;
        default:
            in.skip(t);
        }
    }
}

void readChange(std::string_view bytes, RawChange &c)
{
    Reader in(bytes);
    while (!in.atEnd()) {
        const Tag t = in.tag();
        switch (t.field) {
        case pf::change::Kind:
            if (expect(in, t, Varint))
                c.kind = asInt32(in.varint());
            break;
        case pf::change::Row:
            if (expect(in, t, Varint))
                c.row = asInt32(in.varint());
            break;
        case pf::change::Before:
            if (expect(in, t, LengthDelimited)) {
                c.hasBefore = true;
                readSparse(in.lengthDelimited(), c.before);
            }
            break;
        case pf::change::PreviousState:
            if (expect(in, t, Varint))
                c.previousState = asInt32(in.varint());
            break;
        default:
            in.skip(t);
        }
    }
}

// Room for the sparse rows of a packet, which has about one per row at most: each takes two bytes
// or more, so a forged row count reserves no more than the bytes allow.
template <typename Vector> void reserveSparse(Vector &rows, const RawPacket &p, std::string_view bytes)
{
    if (rows.empty())
        rows.reserve(std::min(size_t(std::max(p.rowCount, 0)), bytes.size() / 2));
}

RawPacket readPacket(std::string_view bytes)
{
    RawPacket p;
    Reader in(bytes);
    while (!in.atEnd()) {
        const Tag t = in.tag();
        switch (t.field) {
        case pf::packet::Fields:
            if (expect(in, t, LengthDelimited))
                p.fields.push_back(readDefinition(in.lengthDelimited()));
            break;
        case pf::packet::RowCount:
            if (expect(in, t, Varint))
                p.rowCount = asInt32(in.varint());
            break;
        case pf::packet::Columns:
            if (expect(in, t, LengthDelimited))
                readColumn(in.lengthDelimited(), p.columns.emplace_back(), size_t(std::max(p.rowCount, 0)));
            break;
        case pf::packet::States:
            readVarints(in, t, p.states, asInt32, size_t(std::max(p.rowCount, 0)));
            break;
        case pf::packet::Loaded:
            if (expect(in, t, LengthDelimited)) {
                reserveSparse(p.loaded, p, bytes);
                p.loaded.push_back(in.lengthDelimited());
            }
            break;
        case pf::packet::Changes:
            if (expect(in, t, LengthDelimited)) {
                reserveSparse(p.changes, p, bytes);
                p.changes.push_back(in.lengthDelimited());
            }
            break;
        default:
            in.skip(t);
        }
    }
    return p;
}

// ---- checking what was read, and building the packet ----

QString text(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

FieldKind fieldKind(int k, int field)
{
    if (const std::optional<FieldKind> kind = pf::fieldKindOf(k))
        return *kind;
    throw WireError(QStringLiteral("O campo %1 do pacote de dados é de um tipo desconhecido (%2).").arg(field + 1).arg(k));
}

ds::RowState rowState(int s, const char *where, int index)
{
    if (s < wire::ROW_UNMODIFIED || s > wire::ROW_DELETED)
        throw WireError(QStringLiteral("O pacote de dados traz um estado de linha desconhecido (%3) em %1 %2.")
                            .arg(QString::fromUtf8(where))
                            .arg(index + 1)
                            .arg(s));
    return ds::RowState(s);
}

void checkDateTime(qint64 packed)
{
    if (!ds::isPackedDateTime(packed))
        throw WireError(QStringLiteral("Data e hora inválida no pacote de dados (%1).").arg(packed));
}

QVector<ds::FieldDef> decodeFields(const std::vector<RawDefinition> &raw)
{
    QVector<ds::FieldDef> fields;
    fields.reserve(qsizetype(raw.size()));
    for (int i = 0; i < int(raw.size()); ++i) {
        const RawDefinition &d = raw[size_t(i)];
        ds::FieldDef f;
        f.name = text(d.name);
        if (f.name.isEmpty())
            throw WireError(QStringLiteral("O campo %1 do pacote de dados não tem nome.").arg(i + 1));
        f.kind = fieldKind(d.kind, i);
        if (d.size < 0 || d.size > MaxTextFieldSize)
            throw WireError(QStringLiteral("O campo '%1' do pacote de dados tem um tamanho inválido (%2).")
                                .arg(f.name)
                                .arg(d.size));
        f.size = d.size;
        f.displayLabel = text(d.label);
        f.displayWidth = qBound(0, d.width, 10000);
        f.visible = !d.hidden;
        f.readOnly = d.readOnly;
        f.editMask = text(d.mask);
        f.providerFlags = d.flags & (ds::pfInUpdate | ds::pfInWhere | ds::pfInKey);
        fields.push_back(f);
    }
    return fields;
}

WireError columnFault(const ds::FieldDef &field, const QString &what)
{
    return WireError(QStringLiteral("A coluna '%1' do pacote de dados %2.").arg(field.name, what));
}

// Checks that a column is shaped for its field and row count.
void checkColumn(const RawColumn &c, const ds::FieldDef &field, int rowCount)
{
    const FieldKind kind = field.kind;
    if (!c.nulls.empty() && c.nulls.size() != size_t((qint64(rowCount) + 7) / 8))
        throw columnFault(field, QStringLiteral("tem um mapa de nulos de %1 bytes para %2 linhas")
                                     .arg(c.nulls.size())
                                     .arg(rowCount));
    const size_t counts[] = {c.spans.size() + c.emptySpans, c.integers.size(), c.dateTimes.size(), c.floats.size(),
                             c.booleans.size()};
    const int own = ds::isTextKind(kind)          ? 0
                    : kind == FieldKind::Integer  ? 1
                    : kind == FieldKind::DateTime ? 2
                    : kind == FieldKind::Float    ? 3
                                                  : 4;
    for (int i = 0; i < 5; ++i)
        if (counts[i] != (i == own ? size_t(rowCount) : 0))
            throw columnFault(field, i == own ? QStringLiteral("tem %1 valores para %2 linhas").arg(counts[i]).arg(rowCount)
                                              : QStringLiteral("traz valores de outro tipo"));
    if (own != 0 && !c.text.empty())
        throw columnFault(field, QStringLiteral("traz valores de outro tipo"));
    bool outOfRange = false;
    for (qint64 v : c.dateTimes)
        outOfRange |= !ds::isPackedDateTime(v);
    if (outOfRange)
        for (qint64 v : c.dateTimes)
            checkDateTime(v);
}

// The texts must fill the buffer exactly and be UTF-8, and no text may start inside a character:
// the buffer being UTF-8, every text then is.
void checkTexts(const RawColumn &c, const ds::FieldDef &field)
{
    if (c.text.size() > std::numeric_limits<quint32>::max())
        throw columnFault(field, QStringLiteral("tem textos que excedem 4 GB"));
    if (c.textTotal != c.text.size())
        throw columnFault(field, QStringLiteral("tem comprimentos de texto que não somam o seu conteúdo"));
    const Encoding encoding = encodingOf(c.text);
    if (encoding == Encoding::Invalid)
        throw columnFault(field, QStringLiteral("tem um texto que não é UTF-8"));
    if (encoding == Encoding::Ascii)
        return;
    const auto *bytes = reinterpret_cast<const uchar *>(c.text.data());
    for (size_t r = 0; r < c.spans.size(); ++r)
        if (c.spans[r].start < c.text.size() && (bytes[c.spans[r].start] & 0xC0) == 0x80)
            throw columnFault(field, QStringLiteral("tem um texto que não é UTF-8 na linha %1").arg(r + 1));
}

ds::Column decodeColumn(RawColumn &c, const ds::FieldDef &field, int rowCount)
{
    ds::Column::Data d;
    d.size = rowCount;
    d.nulls = std::string(c.nulls);
    switch (field.kind) {
    case FieldKind::DateTime:
        d.numbers = std::move(c.dateTimes);
        break;
    case FieldKind::Integer:
        d.numbers = std::move(c.integers);
        break;
    case FieldKind::Float:
        d.floats = std::move(c.floats);
        break;
    case FieldKind::Boolean:
        d.numbers = std::move(c.booleans);
        break;
    default:
        checkTexts(c, field);
        d.text = std::string(c.text);
        d.spans = std::move(c.spans);
        break;
    }
    return ds::Column(field.kind, std::move(d));
}

ds::Columns decodeColumns(RawPacket &p, const QVector<ds::FieldDef> &fields)
{
    const int n = p.rowCount;
    // Rows are as many as the columns' values, so their count is bounded by the message's size;
    // a packet without columns has nothing to bound it and carries no rows.
    if (n < 0 || (n > 0 && fields.isEmpty()))
        throw WireError(
            QStringLiteral("O pacote de dados declara %1 linhas para %2 campos.").arg(n).arg(fields.size()));
    if (p.columns.size() != size_t(fields.size()))
        throw WireError(
            QStringLiteral("O pacote de dados tem %1 colunas para %2 campos.").arg(p.columns.size()).arg(fields.size()));
    for (int f = 0; f < fields.size(); ++f)
        checkColumn(p.columns[size_t(f)], fields[f], n);
    QVector<ds::Column> columns;
    columns.reserve(fields.size());
    for (int f = 0; f < fields.size(); ++f)
        columns.push_back(decodeColumn(p.columns[size_t(f)], fields[f], n));
    return ds::Columns(std::move(columns), n);
}

// The last text read for each field, handed out again while the next one is the same: the values
// a change log carries repeat (every marked row's mark was the same before), and a shared text
// costs no allocation. It is kept as the value it becomes, so that handing it out is one copy.
class RecentTexts {
public:
    explicit RecentTexts(int fields) : last_(size_t(fields)) {}
    const QVariant &take(int field, std::string_view bytes)
    {
        auto &[seen, value] = last_[size_t(field)];
        if (!value.isValid() || seen != bytes) {
            seen = bytes;
            value = text(bytes);
        }
        return value;
    }

private:
    std::vector<std::pair<std::string_view, QVariant>> last_;
};

// Appends the cell's value to `values`, built in place.
void decodeCell(const RawCell &cell, const ds::FieldDef &field, int f, int row, RecentTexts &texts,
                decltype(ds::SparseValues::values) &values)
{
    const FieldKind kind = field.kind;
    const auto wrong = [&] {
        return WireError(QStringLiteral("A linha %1 do pacote de dados traz um valor de outro tipo no campo '%2'.")
                             .arg(row + 1)
                             .arg(field.name));
    };
    switch (cell.kind) {
    case 0:
        values.emplace_back();
        return;
    case pf::cell::Text:
        if (!ds::isTextKind(kind))
            throw wrong();
        values.emplace_back(texts.take(f, cell.text));
        return;
    case pf::cell::DateTime:
        if (kind != FieldKind::DateTime)
            throw wrong();
        checkDateTime(qint64(cell.bits));
        values.emplace_back(ds::unpackDateTime(qint64(cell.bits)));
        return;
    case pf::cell::Int:
        if (kind != FieldKind::Integer)
            throw wrong();
        values.emplace_back(qlonglong(unzigzag(cell.bits)));
        return;
    case pf::cell::Float:
        if (kind != FieldKind::Float)
            throw wrong();
        values.emplace_back(std::bit_cast<double>(cell.bits));
        return;
    case pf::cell::Bool:
        if (kind != FieldKind::Boolean)
            throw wrong();
        values.emplace_back(cell.bits != 0);
        return;
    }
    throw wrong();
}

// Into `out`, which is empty: the values are built where they stay. The packet takes the rows as
// checked here (see DataPacket::withCheckedRows).
void decodeSparse(const RawSparse &sparse, const QVector<ds::FieldDef> &fields, int row, RecentTexts &texts,
                  ds::SparseValues &out)
{
    if (sparse.fields.size() != sparse.values.size())
        throw WireError(QStringLiteral("A linha %1 do pacote de dados tem %2 campos para %3 valores alterados.")
                            .arg(row + 1)
                            .arg(sparse.fields.size())
                            .arg(sparse.values.size()));
    out.fields.reserve(qsizetype(sparse.fields.size()));
    out.values.reserve(qsizetype(sparse.fields.size()));
    int previous = -1;
    for (qsizetype i = 0; i < sparse.fields.size(); ++i) {
        const int f = sparse.fields[i];
        if (f <= previous || f >= fields.size())
            throw WireError(QStringLiteral("A linha %1 do pacote de dados altera um campo que não existe ou fora de "
                                           "ordem (%2).")
                                .arg(row + 1)
                                .arg(qint64(f) + 1));
        out.fields.push_back(f);
        decodeCell(sparse.values[i], fields[f], f, row, texts, out.values);
        previous = f;
    }
}

QVector<ds::RowState> decodeStates(const RawPacket &p)
{
    if (!p.states.empty() && p.states.size() != size_t(p.rowCount))
        throw WireError(
            QStringLiteral("O pacote de dados tem %1 estados para %2 linhas.").arg(p.states.size()).arg(p.rowCount));
    QVector<ds::RowState> states;
    states.reserve(qsizetype(p.states.size()));
    for (size_t r = 0; r < p.states.size(); ++r)
        states.push_back(rowState(p.states[r], "linha", int(r)));
    return states;
}

QVector<ds::LoadedRow> decodeLoaded(const RawPacket &p, const QVector<ds::FieldDef> &fields, RecentTexts &texts)
{
    QVector<ds::LoadedRow> loaded;
    loaded.reserve(qsizetype(p.loaded.size()));
    int previous = -1;
    for (const std::string_view bytes : p.loaded) {
        RawSparse row;
        readSparse(bytes, row);
        if (row.row <= previous || row.row >= p.rowCount)
            throw WireError(QStringLiteral("Os valores carregados do pacote de dados referem-se à linha %1, que não "
                                           "existe ou está fora de ordem.")
                                .arg(qint64(row.row) + 1));
        previous = row.row;
        ds::LoadedRow &into = loaded.emplace_back();
        into.row = row.row;
        decodeSparse(row, fields, row.row, texts, into.values);
    }
    return loaded;
}

// The change log; `states` are the rows' states as decoded, empty when every row is unmodified.
QVector<ds::PacketChange> decodeChanges(const RawPacket &p, const QVector<ds::FieldDef> &fields,
                                        const QVector<ds::RowState> &states, RecentTexts &texts)
{
    QVector<ds::PacketChange> changes;
    changes.reserve(qsizetype(p.changes.size()));
    for (int i = 0; i < int(p.changes.size()); ++i) {
        RawChange c;
        readChange(p.changes[size_t(i)], c);
        if (c.kind < wire::CHANGE_EDIT || c.kind > wire::CHANGE_DELETE)
            throw WireError(QStringLiteral("A alteração %1 do pacote de dados é de um tipo desconhecido (%2).")
                                .arg(i + 1)
                                .arg(c.kind));
        if (c.row < 0 || c.row >= p.rowCount)
            throw WireError(QStringLiteral("A alteração %1 do pacote de dados refere-se à linha %2, que não existe.")
                                .arg(i + 1)
                                .arg(qint64(c.row) + 1));
        const ds::ChangeKind kind = ds::ChangeKind(c.kind);
        if (kind == ds::ChangeKind::Insert && c.hasBefore)
            throw WireError(
                QStringLiteral("A alteração %1 do pacote de dados é uma inclusão com valores anteriores.").arg(i + 1));
        if (kind == ds::ChangeKind::Delete && (states.isEmpty() || states[c.row] != ds::RowState::Deleted))
            throw WireError(
                QStringLiteral("A alteração %1 do pacote de dados exclui a linha %2, que não está excluída.")
                    .arg(i + 1)
                    .arg(c.row + 1));
        const ds::RowState previousState = rowState(c.previousState, "alteração", i);
        ds::PacketChange &change = changes.emplace_back();
        change.kind = kind;
        change.row = c.row;
        change.previousState = previousState;
        decodeSparse(c.before, fields, c.row, texts, change.before);
    }
    return changes;
}

ds::DataPacket decodeMessage(std::string_view bytes)
{
    RawPacket raw = readPacket(bytes);
    QVector<ds::FieldDef> fields = decodeFields(raw.fields);
    QVector<ds::RowState> states = decodeStates(raw);
    ds::Columns current = decodeColumns(raw, fields);
    RecentTexts texts(int(fields.size()));
    QVector<ds::LoadedRow> loaded = decodeLoaded(raw, fields, texts);
    QVector<ds::PacketChange> changes = decodeChanges(raw, fields, states, texts);
    try {
        return ds::DataPacket::withCheckedRows(std::move(fields), std::move(current), std::move(states),
                                               std::move(loaded), std::move(changes));
    } catch (const std::exception &e) {
        throw WireError(QString::fromUtf8(e.what()));
    }
}

} // namespace

ds::DataPacket decodePacket(std::string_view bytes)
{
    try {
        return decodeMessage(bytes);
    } catch (const Malformed &) {
        throw WireError(QStringLiteral("O pacote de dados está malformado: seus bytes não são uma mensagem válida."));
    }
}

} // namespace rpc
