#include "DataPacket.h"
#include "PacketCodec.h"
#include "Stamps.h"

#include <QtTest>
#include <ctime>

using appserver::stampOrNull;

// Stamps read from their stored texts keep the wall-clock time the text says, on the server and
// on the client that receives them, whatever the machine's zone.
class TestStamps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/Sao_Paulo"); // a zone away from UTC: a mix-up of zones shows
        tzset();
    }

    void storedLayouts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::newRow("month") << "2024-03-01" << QDate(2024, 3, 1) << QTime(0, 0);
        QTest::newRow("minutes") << "2024-03-31T23:59" << QDate(2024, 3, 31) << QTime(23, 59);
        QTest::newRow("seconds") << "2024-03-01T10:42:07" << QDate(2024, 3, 1) << QTime(10, 42, 7);
        QTest::newRow("milliseconds") << "2024-12-31T00:00:00.001" << QDate(2024, 12, 31) << QTime(0, 0, 0, 1);
        QTest::newRow("leap day") << "2024-02-29T08:00:00" << QDate(2024, 2, 29) << QTime(8, 0);
        QTest::newRow("space, through Qt's parser") << "2024-03-01 10:42:07" << QDate(2024, 3, 1) << QTime(10, 42, 7);
        QTest::newRow("offset, its wall clock") << "2024-03-01T10:42:07+02:00" << QDate(2024, 3, 1) << QTime(10, 42, 7);
    }

    void storedLayouts()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        const QVariant v = stampOrNull(text);
        QCOMPARE(v.metaType(), QMetaType::fromType<QDateTime>());
        QCOMPARE(v.toDateTime().date(), date);
        QCOMPARE(v.toDateTime().time(), time);
    }

    void emptyIsNull() { QVERIFY(!stampOrNull(QString()).isValid()); }

    void notADate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no such day") << "2023-02-29";
        QTest::newRow("no such hour") << "2024-03-01T24:30:00";
        QTest::newRow("letters") << "2024-0a-01";
        QTest::newRow("words") << "ontem";
    }

    void notADate()
    {
        QFETCH(QString, text);
        QVERIFY(!stampOrNull(text).toDateTime().isValid());
    }

    // What the client decodes is the local time of the same date and time.
    void theClientReceivesTheStoredWallClock()
    {
        ds::FieldDef stamp;
        stamp.name = QStringLiteral("DTAPROCARDMATR");
        stamp.kind = ds::FieldKind::DateTime;
        const ds::DataPacket sent = ds::DataPacket::fromRows({stamp}, {{stampOrNull("2024-03-01T10:42:07")}});
        rpc::wire::DataPacketMessage m;
        rpc::encodePacket(sent, &m);
        const ds::DataPacket received = rpc::decodePacket(m);
        QCOMPARE(received.rows()[0].current[0].toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 42, 7)));
    }
};

QTEST_GUILESS_MAIN(TestStamps)
#include "tst_stamps.moc"
