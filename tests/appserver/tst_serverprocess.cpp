#include "ClientDataSet.h"
#include "Database.h"
#include "RpcClient.h"
#include "Schema.h"
#include "TestCertificates.h"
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
    TestCertificates certificates;
    QString db() const { return dir.filePath("large.sqlite"); }

    // A configuration file of the test's own, so that an installed one never takes part.
    QString config(const QByteArray &text = {})
    {
        QFile f(dir.filePath("appserver.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    }

    struct Run {
        int exitCode;
        QString out, err;
    };
    static Run run(const QStringList &arguments, const QProcessEnvironment &environment = {})
    {
        QProcess p;
        if (!environment.isEmpty())
            p.setProcessEnvironment(environment);
        p.start(APPSERVER_EXE, arguments);
        if (!p.waitForFinished(10000))
            p.kill();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    int start(QProcess &server, const QStringList &security = {"--insecure"})
    {
        QFile::remove(dir.filePath("port"));
        server.start(APPSERVER_EXE, QStringList{"--config", config(), "--database", db(), "--listen", "127.0.0.1:0",
                                                "--port-file", dir.filePath("port")} +
                                        security);
        for (int i = 0; i < 100 && !QFile::exists(dir.filePath("port")); ++i)
            QTest::qWait(50);
        QFile f(dir.filePath("port"));
        f.open(QIODevice::ReadOnly);
        return f.readAll().toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(certificates.why.isEmpty(), qPrintable(certificates.why));
        QFile pw(dir.filePath("pw.ini"));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write("[passwords]\nMEDICAO=senha-medicao\n");
        pw.close();
        QCOMPARE(QProcess::execute(APPSERVER_EXE, {"--config", config(), "--database", db(), "--init-large-month",
                                                   "2000", "--demo-passwords", dir.filePath("pw.ini")}),
                 0);
    }

    // The configuration file, then the environment, then the command line; no secret printed,
    // nothing started.
    void checkConfigTellsWhereEachValueCameFrom()
    {
        const QString file =
            config("[server]\nlisten=0.0.0.0:6000\n[database]\nfile=" + dir.filePath("c.sqlite").toUtf8() +
                   "\npostgres=postgresql://app:senha-na-url@db:5432/menus\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("APPSERVER_POSTGRES_PASSWORD", "segredo-do-ambiente");
        environment.insert("APPSERVER_POSTGRES_URL", "postgresql://app@db2:5432/menus");
        const Run r = run({"--config", file, "--check-config", "--listen", "127.0.0.1:7000"}, environment);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("arquivo de configuração: " + file + "\n"), qPrintable(r.out));
        QVERIFY2(r.out.contains("server/listen = 127.0.0.1:7000 (opção --listen)"), qPrintable(r.out));
        QVERIFY2(r.out.contains("database/file = " + dir.filePath("c.sqlite") + " (arquivo " + file + ")"),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains("database/postgres = postgresql://app@db2:5432/menus (variável de ambiente "
                                "APPSERVER_POSTGRES_URL)"),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains("database/password = (definida)"), qPrintable(r.out));
        QVERIFY2(r.out.contains("banco de dados: PostgreSQL"), qPrintable(r.out));
        QVERIFY(!r.out.contains("segredo") && !r.err.contains("segredo") && !r.out.contains("senha-na-url"));
        QVERIFY(!QFile::exists(dir.filePath("c.sqlite")));
    }

    void aBadConfigurationStopsTheServer_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown key") << QStringList{} << QByteArray("[server]\nlisen=1\n") << "\"server/lisen\"";
        QTest::newRow("password in the file")
            << QStringList{} << QByteArray("[database]\npassword=x\n") << "APPSERVER_POSTGRES_PASSWORD";
        QTest::newRow("listen without a port") << QStringList{"--listen", "127.0.0.1"} << QByteArray() << "HOST:PORTA";
        QTest::newRow("missing file") << QStringList{"--config", "/nonexistent/appserver.ini"} << QByteArray()
                                      << "/nonexistent/appserver.ini";
    }

    void aBadConfigurationStopsTheServer()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        const Run r = run(QStringList{"--config", config(file), "--database", dir.filePath("bad.sqlite")} + arguments);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath("bad.sqlite")));
    }

    void aNewerDatabaseIsRefusedAtStart()
    {
        const QString file = dir.filePath("newer.sqlite");
        {
            appserver::Database newer({file, {}});
            const int version = appserver::migrateSchema(newer);
            newer.exec("INSERT INTO SCHEMA_MIGRATION (VERSION_NO, NAME, APPLIED_AT) VALUES (:v, 'future', "
                       "'2099-01-01T00:00:00')",
                       {{"v", version + 1}});
        }
        const Run r = run({"--config", config(), "--database", file, "--listen", "127.0.0.1:0"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("mais nova") && r.err.contains("Atualize o servidor"), qPrintable(r.err));
    }

    void refusesAChannelAnEavesdropperCouldRead_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("neither TLS nor --insecure") << QStringList{"--listen", "127.0.0.1:0"} << "--tls-cert";
        QTest::newRow("plain text on every address") << QStringList{"--listen", "0.0.0.0:0", "--insecure"} << "0.0.0.0";
        QTest::newRow("certificate without key")
            << QStringList{"--listen", "127.0.0.1:0", "--tls-cert", certificates.trusted.certificate} << "--tls-key";
        QTest::newRow("key that cannot be read") << QStringList{"--listen",   "127.0.0.1:0",
                                                                "--tls-cert", certificates.trusted.certificate,
                                                                "--tls-key",  dir.filePath("nenhuma.key")}
                                                 << "nenhuma.key";
    }

    void refusesAChannelAnEavesdropperCouldRead()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, refusal);
        const Run r = run(QStringList{"--config", config(), "--database", db()} + options);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(refusal), qPrintable(r.err));
    }

    void helpTellsEveryVariableTheTlsSetUpAndTheLog()
    {
        const Run r = run({"--help"});
        QCOMPARE(r.exitCode, 0);
        for (const char *told :
             {"--listen", "--database", "--postgres", "--tls-cert", "--tls-key", "--insecure", "--config",
              "--check-config", "APPSERVER_POSTGRES_URL", "APPSERVER_POSTGRES_PASSWORD", "APPSERVER_TLS_CERT",
              "APPSERVER_TLS_KEY", "tls/certificate", "make-tls-cert", "loopback", "incident id"})
            QVERIFY2(r.out.contains(told), told);
    }

    void servesOverTlsWithTheCertificateOfTheDemo()
    {
        QProcess server;
        const int port =
            start(server, {"--tls-cert", certificates.trusted.certificate, "--tls-key", certificates.trusted.key});
        QVERIFY(port > 0);
        RpcClient client("127.0.0.1", port, certificates.trusted.client());
        QCOMPARE(client.login("MEDICAO", "senha-medicao").token.size(), 64);
        QVERIFY_THROWS_EXCEPTION(
            WireError, RpcClient("127.0.0.1", port, certificates.stranger.client()).login("MEDICAO", "senha-medicao"));
        server.terminate();
        server.waitForFinished();
    }

    void unreachableServerIsAClearError()
    {
        RpcClient client("127.0.0.1", 1, ClientSecurity::plainText(), 2000);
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
        RpcClient client("127.0.0.1", port, ClientSecurity::plainText());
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
        RpcClient after("127.0.0.1", newPort, ClientSecurity::plainText());
        after.login("MEDICAO", "senha-medicao");
        again.terminate();
        again.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestServerProcess)
#include "tst_serverprocess.moc"
