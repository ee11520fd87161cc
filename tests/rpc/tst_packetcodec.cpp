// Data packets through their columnar wire message: every change-log scenario survives the trip
// unchanged in the very bytes protobuf writes for that message, unchanged values travel once, any
// encoding of the message protobuf would read reads the same, and a malformed message is refused
// with its fault.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/PacketCodec.h"
#include "platform/rpc/Wire.h"
#include "platform/rpc/WireError.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <QtTest>
#include <functional>

using namespace ds;

namespace {

// The order here fixes the column indexes the tests use: CODE 0, FLAG 1, STAMP 2, COUNT 3, COST 4,
// ACTIVE 5, NOTE 6. Inserting or moving a definition shifts the indexes in the expected log
// entries and the corruptions, and index 7 must stay the first one that does not exist.
QVector<FieldDef> allKinds()
{
    return {FieldDef::text("CODE", 4),   FieldDef::fixedText("FLAG", 1), FieldDef::dateTime("STAMP"),
            FieldDef::integer("COUNT"),  FieldDef::floating("COST"),     FieldDef::boolean("ACTIVE"),
            FieldDef::memo("NOTE", 2000)};
}

// The 5 milliseconds are there so that a trip which kept whole seconds would show up in the
// comparisons.
const QDateTime stamp(QDate(2026, 12, 18), QTime(10, 42, 7, 5));

// Three rows: one full, one with every value Null, one with a non-ASCII text and an empty one.
DataPacket threeRows()
{
    // The values sit at the edges of their kinds: 1 << 40 does not fit 32 bits, -7 needs a sign,
    // and -0.0 equals 0.0 but has other bits. In UTF-8 the CODE column is "A1", nothing and "Sáb",
    // with byte lengths 2, 0 and 4; several corruptions below count on those offsets.
    return DataPacket::fromRows(
        allKinds(),
        {{QString("A1"), QString("S"), stamp, qlonglong(-7), 2.5, true, QString("observação")},
         {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
         {QString("Sáb"), QString(""), stamp.addDays(-3000), qlonglong(1) << 40, -0.0, false, QString("")}});
}

// The packet's bytes as a peer's protobuf library reads them.
rpc::wire::DataPacketMessage encoded(const DataPacket &packet)
{
    rpc::wire::DataPacketMessage message;
    // A throw is used because QVERIFY leaves its function with a plain return, which a function
    // returning a message cannot do.
    if (!message.ParseFromString(rpc::encodePacket(packet)))
        throw std::runtime_error("the encoded packet does not parse as its message");
    return message;
}

DataPacket roundTrip(const DataPacket &packet)
{
    return rpc::decodePacket(rpc::encodePacket(packet));
}

// Bytes written field by field, as a peer's encoder might order and shape them.
class Bytes {
public:
    Bytes &varint(int field, uint64_t value)
    {
        // The low three bits of a tag are the wire type, 0 for a varint. varint(2, 99) writes the
        // bytes 10 63 in hex.
        out_.WriteTag(uint32_t(field) << 3);
        out_.WriteVarint64(value);
        return *this;
    }
    Bytes &delimited(int field, const std::string &payload)
    {
        // Wire type 2 is a tag, a byte count and that many bytes: delimited(3, "abc") writes 1a 03
        // and then the three letters.
        out_.WriteTag(uint32_t(field) << 3 | 2);
        out_.WriteVarint32(uint32_t(payload.size()));
        out_.WriteString(payload);
        return *this;
    }
    Bytes &raw(const std::string &bytes)
    {
        // Written with no tag or length, so already serialized fields can be placed before
        // hand-made ones in the same message.
        out_.WriteString(bytes);
        return *this;
    }
    std::string str()
    {
        // The coded stream writes into a buffer that the string stream made by growing bytes_
        // ahead of need. Trim hands the unused tail back; without it the string would end in bytes
        // nobody wrote.
        out_.Trim();
        return bytes_;
    }

private:
    // Members are built in this order and destroyed in reverse. stream_ points at bytes_ and out_
    // at stream_, so each must be declared after the one it writes to.
    std::string bytes_;
    google::protobuf::io::StringOutputStream stream_{&bytes_};
    google::protobuf::io::CodedOutputStream out_{&stream_};
};

// The top-level fields of a message's bytes, as (field number, whole field bytes), in order.
std::vector<std::pair<int, std::string>> topLevelFields(const std::string &bytes)
{
    std::vector<std::pair<int, std::string>> out;
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()));
    // ReadTag returns 0 at the end of the input, which ends the loop.
    while (const uint32_t tag = in.ReadTag()) {
        // The position is already past the tag, so the tag's own size is taken off to find where
        // the field starts. This holds for tags in their shortest form, as in the packet bytes
        // passed in.
        const int start = in.CurrentPosition() - google::protobuf::io::CodedOutputStream::VarintSize32(tag);
        uint32_t length = 0;
        // A field is read either as length-delimited or as a varint, so the input's top-level
        // fields must be of those two wire types; a fixed-width or group field would throw the
        // positions off.
        if ((tag & 7) == 2) {
            in.ReadVarint32(&length);
            in.Skip(int(length));
        } else {
            uint64_t ignored;
            in.ReadVarint64(&ignored);
        }
        out.emplace_back(int(tag >> 3), bytes.substr(size_t(start), size_t(in.CurrentPosition() - start)));
    }
    return out;
}

using Scenario = std::function<void(ClientDataSet &)>;
using Corruption = std::function<void(rpc::wire::DataPacketMessage &)>;

} // namespace

// Test data columns hold these functions in a QVariant, which needs them known to the meta-type
// system. The macro specializes a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(Corruption)

class TestPacketCodec : public QObject {
    Q_OBJECT

private slots:
    void survivesTheTrip_data()
    {
        QTest::addColumn<Scenario>("scenario");
        // Record numbers count from 1, while rows on the wire count from 0: edit(s, 1, ...) shows
        // up there as row 0. Each call posts on its own, so it makes its own log entry.
        const auto edit = [](ClientDataSet &s, int recNo, const char *field, const QVariant &v) {
            s.setRecNo(recNo);
            s.Edit();
            s.FieldByName(field).setValue(v);
            s.Post();
        };
        QTest::newRow("as loaded") << Scenario([](ClientDataSet &) {});
        // The scenario captures by value because it runs in the test function, after this one has
        // returned; a reference to edit would dangle by then.
        QTest::newRow("edit") << Scenario([=](ClientDataSet &s) { edit(s, 1, "FLAG", QString("N")); });
        // Row 1 has a stamp and loses it, row 2 is Null throughout and gains one, so Null travels
        // both as a current value and as a logged one.
        QTest::newRow("edit to Null and back from Null") << Scenario([=](ClientDataSet &s) {
            edit(s, 1, "STAMP", QVariant());
            edit(s, 2, "STAMP", stamp);
        });
        QTest::newRow("same row edited twice") << Scenario([=](ClientDataSet &s) {
            edit(s, 1, "COUNT", qlonglong(8));
            edit(s, 1, "NOTE", QString("segunda"));
            edit(s, 1, "COUNT", qlonglong(9));
        });
        // The set starts with three rows, so the appended one is record 4, and the edit falls on a
        // row that has no loaded values behind it.
        QTest::newRow("append then edit") << Scenario([=](ClientDataSet &s) {
            s.Append();
            s.FieldByName("CODE").setValue(QString("NEW"));
            s.Post();
            edit(s, 4, "COST", 1.25);
        });
        QTest::newRow("delete an edited row") << Scenario([=](ClientDataSet &s) {
            edit(s, 3, "ACTIVE", true);
            s.setRecNo(3);
            s.Delete();
        });
        QTest::newRow("the same text logged again and again") << Scenario([=](ClientDataSet &s) {
            for (int r = 1; r <= 3; ++r)
                edit(s, r, "FLAG", QString("X"));
            // Row 2 goes from X to Y, so X is now a logged value while it is still the current
            // FLAG of rows 1 and 3.
            edit(s, 2, "FLAG", QString("Y"));
            edit(s, 3, "CODE", QString("X"));
        });
        // The log keeps the value before each change, so a text is logged only when the next edit
        // replaces it; hence the short third text. The 150 "ç" take 300 bytes and the 1999 "€"
        // take 5997, both past the 127 that a one-byte length can hold, and 1999 characters still
        // fit the memo's 2000.
        QTest::newRow("long texts logged, a message's length taking two bytes") << Scenario([=](ClientDataSet &s) {
            edit(s, 1, "NOTE", QString(150, QChar(u'ç')));
            edit(s, 1, "NOTE", QString(1999, QChar(u'€')));
            edit(s, 1, "NOTE", QString("curta"));
        });
        // Delete follows Post with no change of record number, so it acts on the record that was
        // just appended.
        QTest::newRow("append then delete") << Scenario([](ClientDataSet &s) {
            s.Append();
            s.FieldByName("CODE").setValue(QString("TMP"));
            s.Post();
            s.Delete();
        });
    }
    void survivesTheTrip()
    {
        QFETCH(Scenario, scenario);
        ClientDataSet set;
        set.setData(threeRows());
        scenario(set);
        const DataPacket before = set.Data();
        const std::string bytes = rpc::encodePacket(before);
        // Parsing and writing again puts fields in protobuf's order and its shortest forms.
        // Equality therefore fails if the encoder orders fields otherwise, leaves numbers unpacked
        // or writes a default value that protobuf would omit.
        QCOMPARE(encoded(before).SerializeAsString(), bytes); // protobuf's own bytes for the message
        const DataPacket after = rpc::decodePacket(bytes);
        // The parts are compared before the whole packet so that a failure tells which part
        // differs.
        QCOMPARE(after.fields(), before.fields());
        QCOMPARE(after.rowCount(), before.rowCount());
        for (int r = 0; r < before.rowCount(); ++r)
            QCOMPARE(after.row(r), before.row(r));
        QCOMPARE(after.changes(), before.changes());
        QCOMPARE(after, before);

        // Equal packets are not the whole promise: the log must still work after the trip. Undoing
        // the changes in the decoded set and in the original must lead to the same data.
        ClientDataSet reloaded;
        reloaded.setData(after);
        reloaded.CancelUpdates();
        set.CancelUpdates();
        QCOMPARE(reloaded.Data(), set.Data());
    }

    void onlyWhatChangedTravelsTwice()
    {
        ClientDataSet set;
        set.setData(threeRows());
        // With no edits made, loaded values and row states are left out altogether instead of
        // being sent as a copy of the rows.
        QVERIFY(encoded(set.Data()).loaded().empty());
        QVERIFY(encoded(set.Data()).states().empty());

        set.setRecNo(1);
        set.Edit();
        set.FieldByName("FLAG").setValue(QString("N"));
        set.Post();
        // One edit of FLAG sends one sparse loaded row naming field index 1, and one old value in
        // the log. States go out for the three rows although one changed: the list is either
        // absent or holds one entry per row, and the decoder refuses anything between.
        const rpc::wire::DataPacketMessage m = encoded(set.Data());
        QCOMPARE(m.loaded_size(), 1);
        QCOMPARE(m.loaded(0).fields_size(), 1);
        QCOMPARE(m.loaded(0).fields(0), 1);
        QCOMPARE(m.changes_size(), 1);
        QCOMPARE(m.changes(0).before().fields_size(), 1);
        QCOMPARE(m.states_size(), 3);
    }

    // Each logged entry carries only the fields its change altered, against the values after it;
    // inserts and deletes carry none, and the log comes back whole.
    void theLogCarriesOnlyWhatEachChangeAltered()
    {
        ClientDataSet set;
        set.setData(threeRows());
        const auto edit = [&](int recNo, const char *field, const QVariant &v) {
            set.setRecNo(recNo);
            set.Edit();
            set.FieldByName(field).setValue(v);
            set.Post();
        };
        edit(1, "COUNT", qlonglong(8));
        edit(1, "NOTE", QString("segunda"));
        edit(1, "COUNT", qlonglong(9));
        // Inserting at record 2 puts the new row at index 1 and pushes the old second and third
        // rows to indexes 2 and 3. The next edit of record 2 thus falls on the new row, and the
        // delete of record 4 on the last loaded one, index 3.
        set.setRecNo(2);
        set.Insert();
        set.FieldByName("CODE").setValue(QString("MID"));
        set.Post();
        edit(2, "COST", 4.5);
        set.setRecNo(4);
        set.Delete();
        const DataPacket before = set.Data();
        const rpc::wire::DataPacketMessage m = encoded(before);
        QCOMPARE(m.changes_size(), 6);
        // Rows count from 0 and fields are indexes into the definitions: 3 is COUNT, 6 is NOTE, 4
        // is COST. Two edits of COUNT on one row stay two entries, and so does the edit of the
        // inserted row.
        const struct {
            rpc::wire::ChangeKind kind;
            int row;
            QVector<int> fields;
        } expected[] = {{rpc::wire::CHANGE_EDIT, 0, {3}},   {rpc::wire::CHANGE_EDIT, 0, {6}},
                        {rpc::wire::CHANGE_EDIT, 0, {3}},   {rpc::wire::CHANGE_INSERT, 1, {}},
                        {rpc::wire::CHANGE_EDIT, 1, {4}},   {rpc::wire::CHANGE_DELETE, 3, {}}};
        for (int i = 0; i < 6; ++i) {
            const auto &c = m.changes(i);
            QCOMPARE(c.kind(), expected[i].kind);
            QCOMPARE(c.row(), expected[i].row);
            QCOMPARE(QVector<int>(c.before().fields().begin(), c.before().fields().end()), expected[i].fields);
            // Presence is tested apart from content: a delete carries a before message with no
            // fields in it, while an insert has none at all. The decoder refuses an insert that
            // has one, even an empty one.
            QCOMPARE(c.has_before(), expected[i].kind != rpc::wire::CHANGE_INSERT);
        }
        // COUNT went from -7 to 8 to 9. The first entry holds -7 and the third holds 8, the value
        // just before that change and not the loaded one, so undoing must go from the last entry
        // to the first.
        QCOMPARE(m.changes(0).before().values(0).int_value(), -7);
        QCOMPARE(m.changes(2).before().values(0).int_value(), 8);

        const DataPacket after = roundTrip(before);
        QCOMPARE(after, before);
        ClientDataSet reloaded;
        reloaded.setData(after);
        QCOMPARE(reloaded.ChangeCount(), 6);
        // Undoing the six entries has to restore the deleted row, drop the inserted one and take
        // COUNT back to -7 through 8.
        reloaded.CancelUpdates();
        QCOMPARE(reloaded.Data(), threeRows());
    }

    // What a peer may send for the same message: fields in another order, repeated numbers one per
    // tag instead of packed, a message given in two parts (protobuf merges them), a scalar given
    // twice (the last one counts), and fields the reader does not know, of every wire type.
    void otherEncodingsOfTheMessageReadTheSame_data()
    {
        QTest::addColumn<DataPacket>("packet");
        QTest::addColumn<QByteArray>("bytes");
        ClientDataSet set;
        set.setData(threeRows());
        // Both fields are set within one Edit and Post, which gives a single change with two old
        // values, COUNT and NOTE. The case that splits a change in two parts needs exactly that
        // pair.
        set.setRecNo(1);
        set.Edit();
        set.FieldByName("COUNT").setValue(qlonglong(8));
        set.FieldByName("NOTE").setValue(QString("segunda"));
        set.Post();
        const DataPacket edited = set.Data();
        const std::string canonical = rpc::encodePacket(edited);
        const auto fields = topLevelFields(canonical);
        // Picks fields by number and keeps their relative order. That order matters inside a
        // repeated field, since definitions and columns are matched by position.
        const auto join = [](const std::vector<std::pair<int, std::string>> &parts, auto keep) {
            std::string out;
            for (const auto &[field, bytes] : parts)
                if (keep(field))
                    out += bytes;
            return out;
        };
        const auto bytes = [](const std::string &s) { return QByteArray::fromStdString(s); };

        QTest::newRow("definitions after the values")
            << edited << bytes(join(fields, [](int f) { return f != 1; }) + join(fields, [](int f) { return f == 1; }));

        rpc::wire::DataPacketMessage m = encoded(edited);
        std::string unpacked;
        {
            // The columns are taken out and appended again after the remaining fields, so this
            // case also moves them behind fields with higher numbers.
            rpc::wire::DataPacketMessage withoutColumns = m;
            withoutColumns.clear_columns();
            unpacked = withoutColumns.SerializeAsString();
            for (const auto &column : m.columns()) {
                rpc::wire::Column shape = column;
                // Both lists are cleared from the copy so that the loops below are their only
                // source; left in place, the packed run and the single tags would add up to double
                // the numbers.
                shape.clear_text_lengths();
                shape.clear_integers();
                Bytes c;
                c.raw(shape.SerializeAsString());
                for (uint32_t length : column.text_lengths())
                    c.varint(3, length);
                // These integers travel in zigzag form, which keeps small negative numbers short:
                // 8 is written as 16 and -7 as 13. The hand-made varint must apply it, since the
                // byte writer knows nothing of field types.
                for (int64_t v : column.integers())
                    c.varint(4, google::protobuf::internal::WireFormatLite::ZigZagEncode64(v));
                // The two 3s are different fields: here it is the column within the packet, while
                // in the loop above it is the text length within a column.
                unpacked += Bytes().delimited(3, c.str()).str();
            }
        }
        QTest::newRow("numbers one per tag") << edited << bytes(unpacked);

        // The change's values before it in two parts, which protobuf merges into one.
        rpc::wire::SparseRow first = m.changes(0).before(), second;
        // The second part takes NOTE and the first keeps COUNT. Merging joins repeated fields in
        // the order read, so the first part must come first on the wire to give back the same
        // lists.
        second.add_fields(first.fields(1));
        *second.add_values() = first.values(1);
        first.mutable_fields()->RemoveLast();
        first.mutable_values()->RemoveLast();
        rpc::wire::PacketChange head = m.changes(0);
        head.clear_before();
        rpc::wire::DataPacketMessage withoutChanges = m;
        withoutChanges.clear_changes();
        // Field 3 appears twice inside one change, which is itself field 6 of the packet. A reader
        // that let the later part replace the earlier one would lose the old COUNT.
        const std::string change = head.SerializeAsString() + Bytes().delimited(3, first.SerializeAsString()).str() +
                                   Bytes().delimited(3, second.SerializeAsString()).str();
        QTest::newRow("a change's values before it in two parts")
            << edited << bytes(withoutChanges.SerializeAsString() + Bytes().delimited(6, change).str());

        // The 99 comes before the columns and the right count after everything else, so a reader
        // can only judge the number of values once the whole message is read.
        QTest::newRow("a row count given twice")
            << edited
            << bytes(Bytes().varint(2, 99).str() + canonical + Bytes().varint(2, uint64_t(edited.rowCount())).str());

        // An empty packed run of floats in the float column, before its values.
        {
            rpc::wire::DataPacketMessage withoutColumns = m;
            withoutColumns.clear_columns();
            std::string withEmptyRun = withoutColumns.SerializeAsString();
            // Only a column that holds floats gets the empty run, the bytes 32 00 in hex; the
            // others are written as they were. The run adds no value and must not count as one.
            for (const auto &column : m.columns())
                withEmptyRun += Bytes()
                                    .delimited(3, (column.floats_size() > 0 ? Bytes().delimited(6, "").str() : "") +
                                                      column.SerializeAsString())
                                    .str();
            QTest::newRow("an empty run of packed floats") << edited << bytes(withEmptyRun);
        }

        // The tag 9b 06 is 795, that is 99 * 8 + 3, a group's start, and 9c 06 is 796, its end.
        // The 08 01 between them is field 1 with the value 1.
        const std::string group = "\x9b\x06\x08\x01\x9c\x06"; // field 99 as a group holding a varint
        // After a varint (90) and a delimited field (91), 99 05 opens field 83 with eight fixed
        // bytes and a5 05 opens field 84 with four. A reader that skipped a wrong width would take
        // payload bytes for tags and misread the packet that follows.
        QTest::newRow("unknown fields of every wire type")
            << edited
            << bytes(Bytes().varint(90, 7).delimited(91, "abc").str() + "\x99\x05" + std::string(8, '\x01') +
                     "\xa5\x05" + std::string(4, '\x02') + group + canonical);
        // A five-byte tag with bits past the 32 a tag holds: protobuf drops them (field 536,870,911
        // as a varint) and so must the reader.
        QTest::newRow("a tag with bits past 32")
            << edited << bytes(std::string("\xf8\xff\xff\xff\x7f\x01") + canonical);
    }
    void otherEncodingsOfTheMessageReadTheSame()
    {
        QFETCH(DataPacket, packet);
        QFETCH(QByteArray, bytes);
        rpc::wire::DataPacketMessage viaProtobuf;
        QVERIFY(viaProtobuf.ParseFromArray(bytes.constData(), int(bytes.size())));
        // Unknown fields are kept by the parse and would be written out again, so they are dropped
        // before the bytes are compared with the packet's own.
        viaProtobuf.DiscardUnknownFields();
        QCOMPARE(viaProtobuf.SerializeAsString(), rpc::encodePacket(packet)); // the fixture is that message
        QCOMPARE(rpc::decodePacket(std::string_view(bytes.constData(), size_t(bytes.size()))), packet);
    }

    // Texts of every UTF-8 length travel; what is not UTF-8 is refused wherever it stands.
    void everyUtf8LengthTravelsAndNothingElse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        // The letters a, ç, € and an emoji take one, two, three and four bytes; the emoji also
        // needs two UTF-16 units in a QString.
        QTest::newRow("one to four bytes") << QByteArray("a\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80") << true;
        // These bytes are U+10FFFF, and the next case is U+110000, one above it, so the pair pins
        // the limit from both sides.
        QTest::newRow("the last code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("past the last code point") << QByteArray("\xF4\x90\x80\x80") << false;
        // E0 80 AF spells U+002F, a slash, in three bytes where one is enough; the four-byte case
        // below spells the same character.
        QTest::newRow("an overlong three-byte form") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("an overlong four-byte form") << QByteArray("\xF0\x80\x80\xAF") << false;
        QTest::newRow("a lone continuation byte") << QByteArray("ab\x80") << false;
        QTest::newRow("cut at the end") << QByteArray("abcdefgh\xE2\x82") << false;
        // C1 BF would spell U+007F in two bytes. Any sequence led by C1 is overlong, so the byte
        // cannot start a character.
        QTest::newRow("a lead byte that is never one") << QByteArray("\xC1\xBF") << false;
    }
    void everyUtf8LengthTravelsAndNothingElse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        // A text can arrive by two routes, the joined text of a column and the string of a single
        // value, so each sample is planted in both. Lengths count bytes, hence the length is set
        // along with the data.
        rpc::wire::DataPacketMessage m = encoded(DataPacket::fromRows({FieldDef::text("A", 20)}, {{QString("x")}}));
        m.mutable_columns(0)->set_text_data(text.toStdString());
        m.mutable_columns(0)->set_text_lengths(0, uint32_t(text.size()));
        rpc::wire::DataPacketMessage asCell = encoded(DataPacket::fromRows({FieldDef::text("A", 20)}, {{QString("x")}}));
        // The row is not set and so is 0, the packet's single row.
        rpc::wire::SparseRow *loaded = asCell.add_loaded();
        loaded->add_fields(0);
        loaded->add_values()->set_text_value(text.toStdString()); // a loaded value, read as a string field
        const google::protobuf::LogSilencer quiet; // protobuf complains of writing a string that is not UTF-8
        const std::string inColumn = m.SerializeAsString(), inCell = asCell.SerializeAsString();
        for (const std::string *bytes : {&inColumn, &inCell}) {
            try {
                const DataPacket p = rpc::decodePacket(*bytes);
                QVERIFY2(valid, "accepted a text that is not UTF-8");
                // The planted loaded value leaves the current one, "x", as it was, so it has to be
                // read through loadedValue.
                const QVariant read = bytes == &inColumn ? p.value(0, 0) : p.loadedValue(0, 0);
                QCOMPARE(read.toString().toUtf8(), text);
            } catch (const rpc::WireError &e) {
                QVERIFY2(!valid, qPrintable(e.message()));
                QVERIFY2(e.message().contains("UTF-8"), qPrintable(e.message()));
            }
        }
    }

    // Bytes that are not an encoding of the message at all.
    void brokenBytesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const std::string canonical = rpc::encodePacket(threeRows());
        const auto row = [](const char *name, const std::string &b) {
            QTest::newRow(name) << QByteArray::fromStdString(b);
        };
        row("cut short by a byte", canonical.substr(0, canonical.size() - 1));
        row("cut inside the first definition", canonical.substr(0, 5));
        // The tag 10 is the row count in hex. A 64-bit varint takes at most ten bytes, and the ten
        // ff bytes promise an eleventh.
        row("a varint of eleven bytes", canonical + "\x10" + std::string(10, '\xff') + "\x01");
        // The size is given because the first byte is zero and would otherwise end the literal at
        // once.
        row("field number zero", std::string("\x00\x01", 2) + canonical);
        // With field number 1 the tag's low bits choose the case: 0c is the end of a group, 0b its
        // start and 0e the undefined wire type 6.
        row("an end of group never started", canonical + "\x0c");
        row("a group never ended", canonical + "\x0b\x08\x01");
        row("wire type 6", canonical + "\x0e");
        // Field 5 announces five bytes and one follows.
        row("a length past the end", canonical + "\x2a\x05\x01");
        // The byte 80 says that more follows, but the packed run ends there. The inner length is
        // right, so the fault shows only while the numbers are being read.
        row("packed lengths ending inside a varint", Bytes().delimited(3, Bytes().delimited(3, "\x01\x80").str()).str());
        // A double takes eight bytes, so seven zeros leave the run one byte short.
        row("packed floats not whole", Bytes().delimited(3, Bytes().delimited(6, std::string(7, '\0')).str()).str());
        // The tag's low bits give wire type 5 and four bytes follow for it, so the length of the
        // tag is the one fault: five bytes is the most it may take, even when the sixth adds
        // nothing.
        row("a tag of six bytes, padded with a zero",
            canonical + std::string("\x8d\x89\x89\x89\x89\x00", 6) + std::string(4, '\0'));
    }
    void brokenBytesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        rpc::wire::DataPacketMessage viaProtobuf;
        QVERIFY(!viaProtobuf.ParseFromArray(bytes.constData(), int(bytes.size()))); // protobuf refuses them too
        try {
            rpc::decodePacket(std::string_view(bytes.constData(), size_t(bytes.size())));
            QFAIL("the bytes were accepted");
        } catch (const rpc::WireError &e) {
            QVERIFY2(e.message().contains("malformado"), qPrintable(e.message()));
        }
    }

    void nullsAreABitmapOnlyWhenThereAreNulls()
    {
        const rpc::wire::DataPacketMessage m = encoded(threeRows());
        QCOMPARE(m.columns(0).nulls().size(), size_t(1));
        // Bit r stands for row r, lowest bit first: of the three rows the middle one is Null,
        // which gives 010.
        QCOMPARE(int(uchar(m.columns(0).nulls()[0])), 0b010);
        const DataPacket noNulls = DataPacket::fromRows({FieldDef::text("A", 2)}, {{QString("x")}, {QString("y")}});
        QVERIFY(encoded(noNulls).columns(0).nulls().empty());
    }

    // A text column of empty texts (a column of nulls, or of empty texts) is read with no span per
    // cell; it reads, writes and takes edits as any other, and travels the same again.
    void aColumnOfEmptyTextsIsHeldWithoutSpans_data()
    {
        QTest::addColumn<QVariant>("empty");
        QTest::newRow("nulls") << QVariant();
        QTest::newRow("empty texts") << QVariant(QString(""));
    }
    void aColumnOfEmptyTextsIsHeldWithoutSpans()
    {
        QFETCH(QVariant, empty);
        const QVector<FieldDef> fields{FieldDef::text("CODE", 4), FieldDef::text("NAME", 40)};
        QVector<QVector<QVariant>> rows;
        for (int r = 0; r < 20; ++r)
            rows.push_back({QString::number(r), empty});
        const DataPacket decoded = roundTrip(DataPacket::fromRows(fields, rows));
        // Spans are left out only for the column whose texts are all empty; the CODE column beside
        // it, holding "0" to "19", must still have them.
        QVERIFY(decoded.current()[1].data().spans.empty());
        QVERIFY(!decoded.current()[0].data().spans.empty());
        QCOMPARE(decoded.rowCount(), 20);
        for (int r = 0; r < 20; ++r)
            QCOMPARE(decoded.value(r, 1), empty);
        QCOMPARE(encoded(decoded).SerializeAsString(), encoded(DataPacket::fromRows(fields, rows)).SerializeAsString());

        // The edits go to a copy, and the first non-empty text forces it to place each text. The
        // cells left alone must go on reading as empty.
        Column names = decoded.current()[1];
        names.setValue(7, QString("Filial Sé"));
        names.appendText(QStringView(u"Nova"));
        // The source is the column being written to, so copying the cell must hold up when both
        // are the same object.
        names.setCell(3, names, 7);
        QCOMPARE(names.size(), 21);
        QCOMPARE(names.value(7), QVariant(QString("Filial Sé")));
        QCOMPARE(names.value(3), QVariant(QString("Filial Sé")));
        QCOMPARE(names.value(20), QVariant(QString("Nova")));
        QCOMPARE(names.text(0).size(), 0);
        QVERIFY(decoded.current()[1].data().spans.empty()); // the packet's own column is untouched
        // Row 3 got its text from row 7, which is now cut off, and must still read the same.
        names.truncate(5);
        QCOMPARE(names.value(3), QVariant(QString("Filial Sé")));

        Column appended = decoded.current()[1];
        appended.appendNull();
        QCOMPARE(appended.size(), 21);
        QVERIFY(appended.data().spans.empty()); // still every text empty
        QCOMPARE(appended.value(20), QVariant());
        appended.appendText("Sé", 3);
        // The twenty decoded cells, the Null and the new text make 22, so the earlier cells get
        // their spans too when the first real text arrives. The 3 passed above is bytes: one for S
        // and two for é.
        QCOMPARE(appended.data().spans.size(), size_t(22));
        QCOMPARE(appended.value(20), QVariant());
        QCOMPARE(appended.value(21), QVariant(QString("Sé")));
        QCOMPARE(appended.text(19).size(), 0);
    }

    void malformedMessagesAreRefused_data()
    {
        QTest::addColumn<Corruption>("corrupt");
        QTest::addColumn<QString>("fault");
        using M = rpc::wire::DataPacketMessage;
        // Each fault is a piece of the message expected from the decoder. It ties a corruption to
        // its own check, so a refusal for some other reason fails the test.
        QTest::newRow("a column missing")
            << Corruption([](M &m) { m.mutable_columns()->RemoveLast(); }) << "colunas para";
        // The message is emptied first, so there is no column whose size could contradict the
        // count; the two billion rows have to be refused on the count alone.
        QTest::newRow("rows without fields") << Corruption([](M &m) {
            m = M();
            m.set_row_count(2000000000);
        }) << "2000000000 linhas para 0 campos";
        QTest::newRow("a negative row count") << Corruption([](M &m) { m.set_row_count(-1); }) << "-1 linhas";
        QTest::newRow("more rows declared than values")
            << Corruption([](M &m) { m.set_row_count(4); }) << "3 valores para 4 linhas";
        QTest::newRow("a value short in the last column") << Corruption([](M &m) {
            auto *c = m.mutable_columns(6);
            c->mutable_text_lengths()->RemoveLast();
        }) << "valores para 3 linhas";
        // COUNT keeps its three integers and gains one float, so the number of integers is still
        // right and the stray list itself is the fault.
        QTest::newRow("values of another kind")
            << Corruption([](M &m) { m.mutable_columns(3)->add_floats(1); }) << "outro tipo";
        // The lengths become 90, 0 and 4, a sum of 94 against 6 bytes of text.
        QTest::newRow("text lengths beyond the text")
            << Corruption([](M &m) { m.mutable_columns(0)->set_text_lengths(0, 90); }) << "não somam";
        QTest::newRow("a text that is not UTF-8") << Corruption([](M &m) {
            auto *c = m.mutable_columns(0);
            (*c->mutable_text_data())[0] = '\xff';
        }) << "UTF-8";
        QTest::newRow("an overlong form") << Corruption([](M &m) {
            m.mutable_columns(0)->mutable_text_data()->replace(0, 2, "\xC0\x80"); // "A1" as an overlong NUL
        }) << "UTF-8";
        QTest::newRow("a surrogate") << Corruption([](M &m) {
            m.mutable_columns(0)->mutable_text_data()->replace(2, 3, "\xED\xA0\x80"); // "Sá" as U+D800
        }) << "UTF-8";
        // The lengths become 4, 0 and 2, which still add up to 6, and the joined text is valid as
        // a whole. Only a check at each text's own borders finds that the first ends after half of
        // the "á".
        QTest::newRow("a text cut inside a character") << Corruption([](M &m) {
            auto *c = m.mutable_columns(0); // "A1", Null, "Sáb": the cut falls inside the "á"
            c->set_text_lengths(0, 4);
            c->set_text_lengths(2, 2);
        }) << "UTF-8";
        // Three rows need one byte of bitmap; two are given, both without a Null.
        QTest::newRow("a bitmap of the wrong size")
            << Corruption([](M &m) { m.mutable_columns(1)->set_nulls(std::string(2, '\0')); }) << "mapa de nulos";
        // The value is a day number times the 86,400,000 milliseconds of a day.
        QTest::newRow("a date past the calendar's end")
            << Corruption([](M &m) { m.mutable_columns(2)->set_date_times(0, 5373485LL * 86400000); })
            << "Data e hora inválida";
        QTest::newRow("a negative date") << Corruption([](M &m) { m.mutable_columns(2)->set_date_times(0, -1); })
                                         << "Data e hora inválida";
        QTest::newRow("states for some rows only")
            << Corruption([](M &m) { m.add_states(rpc::wire::ROW_MODIFIED); }) << "estados para";
        // The wire counts rows from 0 and the messages count from 1, so row 3, the first past the
        // end, is reported as "linha 4"; in the same way row -1 below is "linha 0".
        QTest::newRow("loaded values of a row that does not exist") << Corruption([](M &m) {
            auto *l = m.add_loaded();
            l->set_row(3);
        }) << "linha 4";
        // The empty value keeps the lists of fields and values equally long, leaving the field
        // index as the fault.
        QTest::newRow("loaded values of a field that does not exist") << Corruption([](M &m) {
            auto *l = m.add_loaded();
            l->set_row(0);
            l->add_fields(7);
            l->add_values();
        }) << "campo que não existe";
        QTest::newRow("a loaded value of another kind") << Corruption([](M &m) {
            auto *l = m.add_loaded();
            l->set_row(0);
            l->add_fields(3);
            l->add_values()->set_text_value("x");
        }) << "outro tipo no campo 'COUNT'";
        QTest::newRow("a change of a row that does not exist") << Corruption([](M &m) {
            auto *c = m.add_changes();
            c->set_row(-1);
        }) << "linha 0";
        QTest::newRow("an insert with values before it") << Corruption([](M &m) {
            auto *c = m.add_changes();
            c->set_kind(rpc::wire::CHANGE_INSERT);
            c->mutable_before();
        }) << "inclusão";
        // The change names row 0 by default, and with no states sent that row counts as live,
        // which contradicts a logged delete.
        QTest::newRow("a delete of a live row") << Corruption([](M &m) {
            auto *c = m.add_changes();
            c->set_kind(rpc::wire::CHANGE_DELETE);
        }) << "exclui a linha 1";
        // Three states are given so that their number is right; row 0 is the modified one, and
        // being modified does not make it deleted.
        QTest::newRow("a delete of a modified row") << Corruption([](M &m) {
            for (int r = 0; r < 3; ++r)
                m.add_states(r == 0 ? rpc::wire::ROW_MODIFIED : rpc::wire::ROW_DELETED);
            m.add_changes()->set_kind(rpc::wire::CHANGE_DELETE);
        }) << "exclui a linha 1";
    }
    void malformedMessagesAreRefused()
    {
        QFETCH(Corruption, corrupt);
        QFETCH(QString, fault);
        // The corruption is applied to a message that is otherwise sound, and then written by
        // protobuf, so the bytes themselves are well formed and the fault lies in what they say.
        rpc::wire::DataPacketMessage message = encoded(threeRows());
        corrupt(message);
        try {
            rpc::decodePacket(message.SerializeAsString());
            QFAIL("the message was accepted");
        } catch (const rpc::WireError &e) {
            QVERIFY2(e.message().contains(fault), qPrintable(e.message()));
        }
    }
};

// The tests need an application object but no display. The moc output is included below because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestPacketCodec)
#include "tst_packetcodec.moc"
