#include "health.grpc.pb.h"
#include "tests/support/BackEnds.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <grpcpp/grpcpp.h>

using grpc::health::v1::Health;
using grpc::health::v1::HealthCheckRequest;
using grpc::health::v1::HealthCheckResponse;

// The server's health service as a load balancer sees it: the real program, asked through a
// client of the standard health-checking protocol, while its database answers and once it no
// longer does.
class TestHealth : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<PostgresCluster> postgres;

    QString sqliteFile() const { return dir.filePath("health.sqlite"); }

    // Starts the server in plain text on loopback; its port, 0 when it did not come up.
    int start(QProcess &server, const QStringList &database)
    {
        QFile(dir.filePath("empty.ini")).open(QIODevice::WriteOnly);
        const QString portFile = dir.filePath("port");
        QFile::remove(portFile);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(APPSERVER_EXE, QStringList{"--config", dir.filePath("empty.ini"), "--listen", "127.0.0.1:0",
                                                "--insecure", "--port-file", portFile} +
                                        database);
        const QDeadlineTimer patience(60000);
        while (!QFile::exists(portFile) && server.state() != QProcess::NotRunning && !patience.hasExpired())
            QTest::qWait(50);
        QFile f(portFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toInt();
    }

    // The status the health service gives for `service` ("" for the whole server), or
    // "status code N" when the call itself fails.
    static QString status(int port, const std::string &service = {})
    {
        const auto stub = Health::NewStub(grpc::CreateChannel(QStringLiteral("127.0.0.1:%1").arg(port).toStdString(),
                                                              grpc::InsecureChannelCredentials()));
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        HealthCheckRequest request;
        request.set_service(service);
        HealthCheckResponse response;
        const grpc::Status s = stub->Check(&context, request, &response);
        if (!s.ok())
            return QStringLiteral("status code %1").arg(int(s.error_code()));
        return QString::fromStdString(HealthCheckResponse::ServingStatus_Name(response.status()));
    }

    // Asks until the answer is `expected`; the server probes its database every few seconds.
    static bool becomes(int port, const QString &expected)
    {
        const QDeadlineTimer patience(60000);
        while (status(port) != expected && !patience.hasExpired())
            QTest::qWait(200);
        return status(port) == expected;
    }

private slots:
    void servingWhileTheDatabaseAnswers_data() { addBackEndRows(); }

    void servingWhileTheDatabaseAnswers()
    {
        QFETCH(bool, onPostgres);
        if (onPostgres && !postgresAvailable(postgres))
            QSKIP(qPrintable("PostgreSQL unavailable: " + postgres->why()));
        QProcess server;
        const int port = start(server, onPostgres ? QStringList{"--postgres", postgres->url()}
                                                  : QStringList{"--database", sqliteFile()});
        QVERIFY(port > 0);
        QCOMPARE(status(port), QString("SERVING"));
        QCOMPARE(status(port, "menuapproval.wire.AppServer"), QString("SERVING"));
        QCOMPARE(status(port, "no.such.Service"), QString("status code %1").arg(int(grpc::StatusCode::NOT_FOUND)));

        // The database goes: PostgreSQL stops, or the SQLite file is moved away under the server.
        if (onPostgres)
            postgres->stop();
        else
            QVERIFY(QFile::rename(sqliteFile(), sqliteFile() + ".fora"));
        QVERIFY(becomes(port, "NOT_SERVING"));
        QCOMPARE(status(port, "menuapproval.wire.AppServer"), QString("NOT_SERVING"));
        QCOMPARE(server.state(), QProcess::Running);

        if (!onPostgres) { // and comes back
            QVERIFY(QFile::rename(sqliteFile() + ".fora", sqliteFile()));
            QVERIFY(becomes(port, "SERVING"));
        }
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestHealth)
#include "tst_health.moc"
