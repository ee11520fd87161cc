// Feeds arbitrary bytes to the reading of a data packet from its wire bytes, with the product's
// hand-written codec and with protobuf's generated code (ProtobufPacketCodec.h) as its reference.
// Whatever the bytes, both accept them or both refuse them; what they accept is the same packet,
// value for value; a packet read is written by both to the same bytes wherever its columns are in
// their canonical form (and always once rebuilt from its values); and it survives a round trip
// through the data set and its bytes unchanged. A disagreement prints both sides and aborts.
//
// Half the mutations keep the input a packet message and change one value inside it
// (MessageMutator.h), so that the search spends its time on packets the readers accept.
//
// With FUZZ_PACKET_SEEDS set to a folder, the target first writes there a few packets of every
// field kind, with pending changes, so that the search starts from packets the reader accepts.

#include "fuzz/MessageMutator.h"
#include "fuzz/ProtobufPacketCodec.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/rpc/PacketCodec.h"
#include "platform/rpc/Wire.h"
#include "platform/rpc/WireError.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <google/protobuf/stubs/logging.h>
#include <optional>

namespace {

void writeSeeds(const QString &folder)
{
    QDir().mkpath(folder);
    const QVector<ds::FieldDef> fields{ds::FieldDef::text("CODE", 4), ds::FieldDef::dateTime("STAMP"),
                                       ds::FieldDef::integer("COUNT"), ds::FieldDef::floating("COST"),
                                       ds::FieldDef::boolean("ACTIVE"), ds::FieldDef::memo("NOTE", 200)};
    ds::ClientDataSet set;
    set.setData(ds::DataPacket::fromRows(
        fields, {{QString("A1"), QDateTime(QDate(2026, 12, 1), QTime(10, 0)), qlonglong(-7), 2.5, true,
                  QString("observação")},
                 {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}}));
    const auto save = [&](int n) {
        QFile f(QDir(folder).filePath(QStringLiteral("seed-%1").arg(n)));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::fromStdString(rpc::encodePacket(set.Data())));
    };
    save(1);
    set.Edit();
    set.FieldByName("NOTE").setValue(QString("outra"));
    set.Post();
    set.Append();
    set.FieldByName("CODE").setValue(QString("NEW"));
    set.Post();
    save(2);
    set.First();
    set.Delete();
    save(3);
}

[[noreturn]] void disagree(const char *what, const QString &detail)
{
    fprintf(stderr, "the two codecs disagree: %s%s%s\n", what, detail.isEmpty() ? "" : ": ", qPrintable(detail));
    std::abort();
}

// Both encodings of `packet`, which must be the same bytes.
void writeAlike(const ds::DataPacket &packet, const char *which)
{
    if (rpc::encodePacket(packet) != reference::encodePacket(packet))
        disagree(which, QStringLiteral("written to other bytes"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    google::protobuf::SetLogHandler(nullptr); // protobuf's note on each text that is not UTF-8
    if (qEnvironmentVariableIsSet("FUZZ_PACKET_SEEDS"))
        writeSeeds(qEnvironmentVariable("FUZZ_PACKET_SEEDS"));
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    if (seed % 2)
        if (const size_t mutated =
                mutateMessage(rpc::wire::DataPacketMessage::default_instance(), data, size, maxSize, seed / 2))
            return mutated;
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::optional<ds::DataPacket> own, expected;
    QString ownRefusal, expectedRefusal;
    try {
        own = rpc::decodePacket(bytes);
    } catch (const rpc::WireError &e) {
        ownRefusal = e.message();
    }
    try {
        expected = reference::decodePacket(bytes);
    } catch (const reference::Refused &e) {
        expectedRefusal = QString::fromUtf8(e.what());
    }
    if (own.has_value() != expected.has_value())
        disagree(own ? "accepted what protobuf's code refuses" : "refused what protobuf's code accepts",
                 own ? expectedRefusal : ownRefusal);
    if (!own)
        return 0;
    if (const QString d = reference::difference(*own, *expected); !d.isEmpty())
        disagree("read another packet", d);
    writeAlike(*expected, "a packet rebuilt from its values");
    if (reference::holdsCanonicalColumns(*own))
        writeAlike(*own, "a packet as read");
    try {
        ds::ClientDataSet set;
        set.setData(*own);
        const std::string once = rpc::encodePacket(set.Data());
        if (rpc::encodePacket(rpc::decodePacket(once)) != once)
            std::abort(); // a packet must survive its own round trip
    } catch (const rpc::WireError &) {
    } catch (const ds::DataSetError &) {
    }
    return 0;
}
