// The Call messages the product holds (data packets as bytes, derived from wire.proto at build
// time) against those of wire.proto that peers speak: the same fields, numbers and types, the
// packet's bytes being exactly the packet message, so that a call or reply written by either is
// read the same by the other.

#include "platform/rpc/PacketCodec.h"
#include "platform/rpc/VariantCodec.h"
#include "platform/rpc/Wire.h"
#include "platform/rpc/WireError.h"

#include <QtTest>
#include <google/protobuf/descriptor.h>

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

namespace {

// The field of `own` that stands for `peer`'s, or a text saying how they differ.
QString difference(const FieldDescriptor &peer, const FieldDescriptor *own)
{
    if (!own)
        return QStringLiteral("missing");
    if (own->number() != peer.number())
        return QStringLiteral("number %1 for %2").arg(own->number()).arg(peer.number());
    if (own->is_repeated() != peer.is_repeated())
        return QStringLiteral("repeated differs");
    if ((own->containing_oneof() == nullptr) != (peer.containing_oneof() == nullptr))
        return QStringLiteral("oneof differs");
    if (peer.type() == FieldDescriptor::TYPE_MESSAGE &&
        peer.message_type() == rpc::wire::DataPacketMessage::descriptor())
        return own->type() == FieldDescriptor::TYPE_BYTES ? QString() : QStringLiteral("a packet not held as bytes");
    if (own->type() != peer.type())
        return QStringLiteral("type %1 for %2").arg(own->type_name(), peer.type_name());
    if (peer.type() == FieldDescriptor::TYPE_MESSAGE && own->message_type()->name() != peer.message_type()->name())
        return QStringLiteral("message %1 for %2")
            .arg(QString::fromStdString(own->message_type()->full_name()),
                 QString::fromStdString(peer.message_type()->full_name()));
    if (peer.type() == FieldDescriptor::TYPE_ENUM && own->enum_type() != peer.enum_type())
        return QStringLiteral("another enum");
    return {};
}

} // namespace

class TestCallWire : public QObject {
    Q_OBJECT

private slots:
    void theMessagesDeclareTheSameFields_data()
    {
        QTest::addColumn<const Descriptor *>("peer");
        QTest::addColumn<const Descriptor *>("own");
        QTest::newRow("CallRequest") << rpc::wire::CallRequest::descriptor()
                                     << rpc::callwire::CallRequest::descriptor();
        QTest::newRow("Argument") << rpc::wire::Argument::descriptor() << rpc::callwire::Argument::descriptor();
        QTest::newRow("Variant") << rpc::wire::Variant::descriptor() << rpc::callwire::Variant::descriptor();
        QTest::newRow("VariantArray") << rpc::wire::VariantArray::descriptor()
                                      << rpc::callwire::VariantArray::descriptor();
        QTest::newRow("CallReply") << rpc::wire::CallReply::descriptor() << rpc::callwire::CallReply::descriptor();
    }
    void theMessagesDeclareTheSameFields()
    {
        QFETCH(const Descriptor *, peer);
        QFETCH(const Descriptor *, own);
        QCOMPARE(own->field_count(), peer->field_count());
        for (int i = 0; i < peer->field_count(); ++i) {
            const FieldDescriptor &field = *peer->field(i);
            const QString fault = difference(field, own->FindFieldByName(field.name()));
            QVERIFY2(fault.isEmpty(), qPrintable(QString::fromStdString(field.full_name()) + ": " + fault));
        }
    }

    // A reply as the server writes it, read by a peer, and a peer's request read by the server's
    // messages: the packet comes through as the same message.
    void aPacketCrossesBetweenTheTwoUnchanged()
    {
        const ds::DataPacket packet =
            ds::DataPacket::fromRows({ds::FieldDef::text("CDFILIAL", 4), ds::FieldDef::integer("N")},
                                     {{QString("0001"), qlonglong(3)}, {QString("Sé"), QVariant()}});
        rpc::callwire::CallReply own;
        rpc::encodeVariant(QVariantList{true, QVariant::fromValue(packet)}, own.mutable_result());
        rpc::wire::CallReply peer;
        QVERIFY(peer.ParseFromString(own.SerializeAsString()));
        const rpc::wire::Variant &payload = peer.result().array_value().items(1);
        QVERIFY(payload.has_packet_value());
        QCOMPARE(payload.packet_value().columns(0).text_data(), std::string("0001Sé"));
        QCOMPARE(payload.packet_value().SerializeAsString(), rpc::encodePacket(packet));

        rpc::wire::CallRequest request;
        request.set_method("confirmar");
        rpc::wire::Argument *argument = request.add_arguments();
        argument->set_kind(rpc::wire::ARG_VARIANT);
        *argument->mutable_value()->mutable_packet_value() = payload.packet_value();
        rpc::callwire::CallRequest read;
        QVERIFY(read.ParseFromString(request.SerializeAsString()));
        QCOMPARE(read.arguments(0).kind(), rpc::wire::ARG_VARIANT);
        QCOMPARE(rpc::decodeVariant(read.arguments(0).value()).value<ds::DataPacket>(), packet);
    }

    // A date-time value is a Julian day and the milliseconds of that day: the last millisecond
    // of a day is read; 24:00:00.000 is the next day's midnight and is refused, as is anything
    // outside the calendar.
    void aDateTimeValueKeepsToItsDay_data()
    {
        QTest::addColumn<qint64>("julianDay");
        QTest::addColumn<qint64>("msecsOfDay");
        QTest::addColumn<QString>("refusal"); // empty: read as the date-time
        const qint64 day = QDate(2031, 7, 14).toJulianDay();
        QTest::newRow("midnight") << day << qint64(0) << "";
        QTest::newRow("the last millisecond of the day") << day << qint64(86'399'999) << "";
        QTest::newRow("24:00:00.000") << day << qint64(86'400'000) << "Hora do dia inválida na mensagem (86400000 ms).";
        QTest::newRow("a negative time") << day << qint64(-1) << "Hora do dia inválida na mensagem (-1 ms).";
        QTest::newRow("the calendar's first day") << qint64(0) << qint64(0) << "";
        QTest::newRow("the calendar's last day") << qint64(5'373'484) << qint64(86'399'999) << "";
        QTest::newRow("past the calendar's end")
            << qint64(5'373'485) << qint64(0) << "Data inválida na mensagem (dia juliano 5373485).";
        QTest::newRow("before its start") << qint64(-1) << qint64(0) << "Data inválida na mensagem (dia juliano -1).";
    }

    void aDateTimeValueKeepsToItsDay()
    {
        QFETCH(qint64, julianDay);
        QFETCH(qint64, msecsOfDay);
        QFETCH(QString, refusal);
        rpc::callwire::Variant value;
        value.mutable_date_time_value()->set_julian_day(julianDay);
        value.mutable_date_time_value()->set_msecs_of_day(msecsOfDay);
        try {
            const QVariant read = rpc::decodeVariant(value);
            QVERIFY2(refusal.isEmpty(), "a date-time outside its bounds was read");
            QCOMPARE(read.toDateTime(),
                     QDateTime(QDate::fromJulianDay(julianDay), QTime::fromMSecsSinceStartOfDay(int(msecsOfDay))));
        } catch (const rpc::WireError &e) {
            QCOMPARE(e.message(), refusal);
        }
    }
};

QTEST_GUILESS_MAIN(TestCallWire)
#include "tst_callwire.moc"
