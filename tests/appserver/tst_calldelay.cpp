/*
 * Runs DelayedSessions over an authenticator that writes each call to a log, with a sleep function
 * that writes to the same log. The one shared list therefore shows which calls got through and
 * where the pause fell between them.
 */
#include "appserver/CallDelay.h"

#include <QtTest>

// Sessions that note what is asked of them.
struct NotedSessions : rpc::Authenticator {
    // Held by reference: the list belongs to the test and must outlive this object.
    QStringList &log;
    explicit NotedSessions(QStringList &log) : log(log) {}
    std::optional<std::pair<QString, rpc::Session>> login(const QString &op, const QString &, const QString &) override
    {
        log << "login " + op;
        return std::pair{QStringLiteral("token"), rpc::Session{op, {}}};
    }
    std::optional<rpc::Session> resume(const QString &token) override
    {
        log << "resume " + token;
        return rpc::Session{QStringLiteral("MATRIZ"), {}};
    }
    void logout(const QString &token) override { log << "logout " + token; }
};

class TestCallDelay : public QObject {
    Q_OBJECT

private slots:
    void everyCallOfASessionIsHeldFirst_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QStringList>("expected");
        // With a delay of 0 the sleep function must not be called at all, as a "sleep 0" entry
        // would break the comparison.
        QTest::newRow("off") << 0 << QStringList{"login MATRIZ", "resume t", "logout t"};
        // One pause is expected, logged between login and resume; logout follows without another.
        QTest::newRow("held") << 1500 << QStringList{"login MATRIZ", "sleep 1500", "resume t", "logout t"};
    }
    void everyCallOfASessionIsHeldFirst()
    {
        QFETCH(int, delay);
        QFETCH(QStringList, expected);
        QStringList log;
        NotedSessions sessions(log);
        // The wait is noted, not slept, so the 1500 ms row costs no time.
        appserver::DelayedSessions delayed(sessions, delay, [&](int ms) { log << QStringLiteral("sleep %1").arg(ms); });
        QCOMPARE(delayed.login("MATRIZ", "senha", "127.0.0.1")->first, QString("token"));
        QCOMPARE(delayed.resume("t")->operatorCode, QString("MATRIZ"));
        delayed.logout("t");
        QCOMPARE(log, expected);
    }
};

QTEST_GUILESS_MAIN(TestCallDelay)
#include "tst_calldelay.moc"
