#include "appserver/Stamps.h"
#include "platform/dataset/DataPacket.h"
#include "platform/rpc/PacketCodec.h"

#include <QtTest>
#include <ctime>

using appserver::storedMonth;
using appserver::storedStamp;
using appserver::wallClock;

// Stored stamps are the wire's form of the wall-clock time they hold, on the server and on the
// client that receives them, whatever the machine's zone.
class TestStamps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "America/Sao_Paulo"); // a zone away from UTC: a mix-up of zones shows
        tzset();
    }

    void storedForm_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<qint64>("stored");
        constexpr qint64 day = 86400000;
        QTest::newRow("epoch") << QDate(1970, 1, 1) << QTime(0, 0) << 2440588 * day;
        QTest::newRow("month") << QDate(2024, 3, 1) << QTime(0, 0) << 2460371 * day;
        QTest::newRow("leap day") << QDate(2024, 2, 29) << QTime(8, 0) << 2460370 * day + 8 * 3600000;
        QTest::newRow("last millisecond") << QDate(2024, 12, 31) << QTime(23, 59, 59, 999) << 2460676 * day + day - 1;
        QTest::newRow("seconds") << QDate(2024, 3, 1) << QTime(10, 42, 7) << 2460371 * day + 38527000;
    }

    void storedForm()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(qint64, stored);
        QCOMPARE(storedStamp(date, time), stored);
        QCOMPARE(storedStamp(QDateTime(date, time)), stored); // a local time: its wall clock
        const QDateTime back = wallClock(stored);
        QCOMPARE(back.date(), date);
        QCOMPARE(back.time(), time);
    }

    void aMonthIsItsFirstDayAtMidnight()
    {
        QCOMPARE(storedMonth(QDate(2024, 2, 29)), storedStamp(QDate(2024, 2, 1)));
        QCOMPARE(storedMonth(QDate(2024, 12, 31)), storedStamp(QDate(2024, 12, 1)));
        QCOMPARE(storedMonth(QDate(2024, 12, 1)), storedStamp(QDate(2024, 12, 1)));
    }

    // Deadlines, session expiries and report ranges compare in SQL as the times do.
    void storedStampsOrderAsTheirTimes()
    {
        const QList<QDateTime> times{QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)),
                                     QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                     QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 1)),
                                     QDateTime(QDate(2024, 1, 2), QTime(0, 0))};
        for (int i = 1; i < times.size(); ++i)
            QVERIFY(storedStamp(times[i - 1]) < storedStamp(times[i]));
    }

    void nullIsNull()
    {
        QVERIFY(!appserver::stampOrNull(QVariant(QMetaType::fromType<qlonglong>())).isValid());
        QVERIFY(!appserver::stampOrNull(QVariant()).isValid());
        QCOMPARE(appserver::stampOrNull(QVariant(storedStamp(QDate(2024, 3, 1)))).toDateTime().date(), QDate(2024, 3, 1));
    }

    // What the client decodes is the local time of the same date and time, and the wire carries
    // the stored value itself.
    void theClientReceivesTheStoredWallClock()
    {
        ds::FieldDef stamp;
        stamp.name = QStringLiteral("DTAPROCARDMATR");
        stamp.kind = ds::FieldKind::DateTime;
        const qint64 stored = storedStamp(QDate(2024, 3, 1), QTime(10, 42, 7));
        const ds::DataPacket sent = ds::DataPacket::fromRows({stamp}, {{appserver::stampOrNull(stored)}});
        const ds::DataPacket received = rpc::decodePacket(rpc::encodePacket(sent));
        QCOMPARE(received.value(0, 0).toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 42, 7)));
    }
};

QTEST_GUILESS_MAIN(TestStamps)
#include "tst_stamps.moc"
