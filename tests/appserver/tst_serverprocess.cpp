#include "ClientDataSet.h"
#include "RpcClient.h"
#include "WireError.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace rpc;

// The real server executable, started and killed as an operating system would.
class TestServerProcess : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString db() const { return dir.filePath("large.sqlite"); }

    int start(QProcess &server)
    {
        QFile::remove(dir.filePath("port"));
        server.start(APPSERVER_EXE,
                     {"--database", db(), "--listen", "127.0.0.1:0", "--port-file", dir.filePath("port")});
        for (int i = 0; i < 100 && !QFile::exists(dir.filePath("port")); ++i)
            QTest::qWait(50);
        QFile f(dir.filePath("port"));
        f.open(QIODevice::ReadOnly);
        return f.readAll().toInt();
    }

private slots:
    void initTestCase()
    {
        QFile pw(dir.filePath("pw.ini"));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("[passwords]\nMEDICAO=senha-medicao\n");
        pw.close();
        QCOMPARE(QProcess::execute(APPSERVER_EXE, {"--database", db(), "--init-large-month", "2000", "--demo-passwords",
                                                   dir.filePath("pw.ini")}),
                 0);
    }

    void unreachableServerIsAClearError()
    {
        RpcClient client("127.0.0.1", 1, 2000);
        try {
            client.login("MEDICAO", "senha-medicao");
            QFAIL("logged in to nothing");
        } catch (const WireError &e) {
            QVERIFY2(e.message().contains("127.0.0.1:1") && e.message().contains("não está acessível"),
                     qPrintable(e.message()));
        }
    }

    void killedDuringAConfirmLeavesTheDatabaseWhole()
    {
        QProcess server;
        const int port = start(server);
        QVERIFY(port > 0);
        RpcClient client("127.0.0.1", port);
        const QString token = client.login("MEDICAO", "senha-medicao").token;
        const QDateTime month(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1), QTime(0, 0));
        const QVector<CallArgument> read{{wire::ARG_TEXT, ""},
                                         {wire::ARG_TEXT_IN_OUT, "T"},
                                         {wire::ARG_TEXT_IN_OUT, "T"},
                                         {wire::ARG_DATE, month},
                                         {wire::ARG_TEXT, "MEDICAO"}};
        ds::ClientDataSet grid;
        grid.setData(client.call(token, "QMV31500.rdmAprovCardMatr", "getDados", read)
                         .result.toList()[1]
                         .toList()[1]
                         .value<ds::DataPacket>());
        QCOMPARE(grid.RecordCount(), 10000);
        for (grid.First(); !grid.Eof(); grid.Next()) {
            grid.Edit();
            grid.FieldByName("IDMARCADO").setAsString("S");
            grid.Post();
        }
        const QVector<CallArgument> confirm{read[0],
                                            read[1],
                                            read[2],
                                            read[3],
                                            read[4],
                                            {wire::ARG_VARIANT, QVariant()},
                                            {wire::ARG_VARIANT, QVariant::fromValue(grid.Data())},
                                            {wire::ARG_TEXT, "01"},
                                            {wire::ARG_TEXT_IN_OUT, "N"}};
        QFuture<QString> call = QtConcurrent::run([&] {
            try {
                client.call(token, "QMV31500.rdmAprovCardMatr", "confirmar", confirm);
                return QString("answered");
            } catch (const WireError &e) {
                return e.message();
            }
        });
        QTest::qWait(150);
        server.kill();
        server.waitForFinished();
        const QString outcome = call.result();
        if (outcome != "answered")
            QVERIFY2(outcome.contains(QString("127.0.0.1:%1").arg(port)), qPrintable(outcome));

        {
            QSqlDatabase check = QSqlDatabase::addDatabase("QSQLITE", "check");
            check.setDatabaseName(db());
            QVERIFY(check.open());
            QSqlQuery q(check);
            QVERIFY(q.exec("PRAGMA integrity_check") && q.next());
            QCOMPARE(q.value(0).toString(), QString("ok"));
            QVERIFY(q.exec("SELECT COUNT(*) FROM CARDAPIO WHERE DTAPROCARDMATR IS NOT NULL") && q.next());
            const int approved = q.value(0).toInt();
            QVERIFY2(approved == 0 || approved == 10000, qPrintable(QString::number(approved))); // all or nothing
        }
        QSqlDatabase::removeDatabase("check");

        QProcess again;
        const int newPort = start(again);
        QVERIFY(newPort > 0);
        RpcClient after("127.0.0.1", newPort);
        after.login("MEDICAO", "senha-medicao");
        again.terminate();
        again.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestServerProcess)
#include "tst_serverprocess.moc"
