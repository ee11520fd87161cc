// A reply parsed from the slices gRPC received it in, as the client reads every reply: the same
// message whatever the cut between the slices (inside a varint, inside a packet's bytes, empty
// slices), a cut-short reply refused, and the received buffer let go.

#include "platform/dataset/DataPacket.h"
#include "platform/rpc/ByteBuffers.h"
#include "platform/rpc/PacketCodec.h"
#include "platform/rpc/Wire.h"

#include <QtTest>

namespace {

// `bytes` as gRPC's buffer of slices of `size` bytes each (the last shorter), with an empty slice
// between every two.
grpc::ByteBuffer inSlices(const std::string &bytes, size_t size)
{
    std::vector<grpc::Slice> slices;
    for (size_t at = 0; at < bytes.size(); at += size) {
        slices.emplace_back(bytes.data() + at, std::min(size, bytes.size() - at));
        slices.emplace_back();
    }
    return grpc::ByteBuffer(slices.data(), slices.size());
}

// A packet of `rows` rows of a code and a name, some hundred bytes each.
ds::DataPacket packetOf(int rows)
{
    QVector<QVector<QVariant>> values;
    for (int r = 0; r < rows; ++r)
        values.push_back({QString::number(r), QString("Filial número %1 ").arg(r).repeated(4)});
    return ds::DataPacket::fromRows({ds::FieldDef::text("CDFILIAL", 4), ds::FieldDef::text("NMFILIAL", 200)}, values);
}

std::string replyBytes()
{
    rpc::callwire::CallReply reply;
    rpc::callwire::Variant *list = reply.mutable_result();
    list->mutable_array_value()->add_items()->set_bool_value(true);
    list->mutable_array_value()->add_items()->set_packet_value(rpc::encodePacket(packetOf(300)));
    rpc::wire::InOutValue *v = reply.add_in_out();
    v->set_index(1);
    v->set_value("_0001_");
    return reply.SerializeAsString();
}

} // namespace

class TestSliceStream : public QObject {
    Q_OBJECT

private slots:
    void aReplyReadsTheSameWhateverItsSlices_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("one byte each") << 1;
        QTest::newRow("seven bytes each") << 7;
        QTest::newRow("a kilobyte each") << 1024;
        QTest::newRow("one slice") << 0;
    }
    void aReplyReadsTheSameWhateverItsSlices()
    {
        QFETCH(int, size);
        const std::string bytes = replyBytes();
        grpc::ByteBuffer buffer = inSlices(bytes, size == 0 ? bytes.size() : size_t(size));
        rpc::callwire::CallReply reply;
        {
            rpc::SliceStream stream(buffer);
            QVERIFY(stream.isReadable());
            QCOMPARE(buffer.Length(), size_t(0)); // the stream holds the slices now
            QVERIFY(reply.ParseFromZeroCopyStream(&stream));
            QCOMPARE(stream.ByteCount(), qint64(bytes.size()));
        }
        QCOMPARE(reply.SerializeAsString(), bytes);
    }

    // A message sent as it is: the same bytes its serializing writes, the packet's bytes left in
    // the message rather than copied, and the message kept until the buffer lets it go.
    void aMessageSentAsItIsKeepsItsPacketsBytesInPlace()
    {
        auto reply = std::make_shared<rpc::callwire::CallReply>();
        QVERIFY(reply->ParseFromString(replyBytes()));
        const std::string expected = reply->SerializeAsString();
        const std::string &packet = reply->result().array_value().items(1).packet_value();
        QVERIFY(packet.size() > 16 * 1024);
        const char *packetBytes = packet.data();
        std::weak_ptr<const rpc::callwire::CallReply> kept = reply;
        grpc::ByteBuffer buffer = rpc::byteBufferOf(std::move(reply));
        QVERIFY(!kept.expired()); // the buffer keeps the message
        std::vector<grpc::Slice> slices;
        QVERIFY(buffer.Dump(&slices).ok());
        QCOMPARE(slices.size(), size_t(3)); // the fields before the packet's bytes, those bytes, the rest
        QCOMPARE(reinterpret_cast<const char *>(slices[1].begin()), packetBytes);
        std::string sent;
        for (const grpc::Slice &slice : slices)
            sent.append(reinterpret_cast<const char *>(slice.begin()), slice.size());
        QCOMPARE(sent, expected);
        buffer.Clear();
        slices.clear();
        QVERIFY(kept.expired());
    }

    void skippingAndBackingUpCrossSlices()
    {
        std::string bytes;
        for (int i = 0; i < 200; ++i)
            bytes += char('a' + i % 26);
        grpc::ByteBuffer buffer = inSlices(bytes, 50); // too long for gRPC to merge them
        rpc::SliceStream stream(buffer);
        const void *data = nullptr;
        int size = 0;
        const auto nextStartsAt = [&](size_t at) {
            return stream.Next(&data, &size) && size > 0 && *static_cast<const char *>(data) == bytes[at];
        };
        QVERIFY(stream.Skip(60)); // into the second slice
        QVERIFY(nextStartsAt(60));
        stream.BackUp(size - 5);
        QCOMPARE(stream.ByteCount(), qint64(65));
        QVERIFY(nextStartsAt(65));
        QVERIFY(stream.Skip(199 - int(stream.ByteCount())));
        QVERIFY(nextStartsAt(199));
        QCOMPARE(size, 1);
        QVERIFY(!stream.Next(&data, &size));
        QVERIFY(!stream.Skip(1));
    }

    void aReplyCutShortIsRefused()
    {
        const std::string bytes = replyBytes();
        grpc::ByteBuffer buffer = inSlices(bytes.substr(0, bytes.size() - 100), 512);
        rpc::SliceStream stream(buffer);
        rpc::callwire::CallReply reply;
        QVERIFY(!reply.ParseFromZeroCopyStream(&stream));
    }
};

QTEST_GUILESS_MAIN(TestSliceStream)
#include "tst_slicestream.moc"
