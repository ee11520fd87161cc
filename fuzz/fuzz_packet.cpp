// Feeds arbitrary bytes to the reading of a data packet from its wire bytes. Whatever the bytes,
// the reader either refuses them with a clear error or gives a packet that a data set loads and
// that survives a round trip through its bytes unchanged; and it never accepts bytes that
// protobuf itself cannot read as the packet's message.
//
// With FUZZ_PACKET_SEEDS set to a folder, the target first writes there a few packets of every
// field kind, with pending changes, so that the search starts from packets the reader accepts.

#include "ClientDataSet.h"
#include "DataSetError.h"
#include "PacketCodec.h"
#include "Wire.h"
#include "WireError.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (qEnvironmentVariableIsSet("FUZZ_PACKET_SEEDS"))
        writeSeeds(qEnvironmentVariable("FUZZ_PACKET_SEEDS"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    try {
        const ds::DataPacket packet = rpc::decodePacket(bytes);
        rpc::wire::DataPacketMessage message;
        if (!message.ParseFromArray(data, int(size)))
            std::abort(); // accepted what is not the packet's message
        ds::ClientDataSet set;
        set.setData(packet);
        const std::string once = rpc::encodePacket(set.Data());
        if (rpc::encodePacket(rpc::decodePacket(once)) != once)
            std::abort(); // a packet must survive its own round trip
    } catch (const rpc::WireError &) {
    } catch (const ds::DataSetError &) {
    }
    return 0;
}
