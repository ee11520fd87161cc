/*
 * Runs the server executable as a child process and judges it from outside, by its exit code, its
 * printed text, its replies over RPC and the rows left in its database. Refused settings go
 * through run(), which waits for the process to end; serving cases go through start(), which
 * returns the port a client then connects to. The crash cases at the end arm a fault point, let
 * the server die inside a confirmar, count rows with the server down, then restart it and ask
 * again. They share one large database per back end, chosen by onPostgres and filled once, so each
 * case clears the stamps first. Helpers sit in plain private sections because QtTest runs private
 * slots as tests.
 */
#include "appserver/Database.h"
#include "appserver/FaultPoint.h"
#include "appserver/Schema.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/RpcClient.h"
#include "platform/rpc/WireError.h"
#include "tests/support/BackEnds.h"
#include "tests/support/Sql.h"
#include "tests/support/TestCertificates.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace rpc;

// The real server executable, started and killed as an operating system would.
class TestServerProcess : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    TestCertificates certificates;
    // Starts null and is handed to postgresAvailable() by the first PostgreSQL case.
    // storeArguments() and open() dereference it only while onPostgres is true, so that flag may
    // be set only after the availability check.
    std::unique_ptr<PostgresCluster> postgres;
    // Keeps the costly PostgreSQL fill to one run for all the cases that use it; the SQLite file
    // is filled in initTestCase().
    bool postgresFilled = false;
    bool onPostgres = false; // the database of start() and of the checks: the large month's
    QString db() const { return dir.filePath("large.sqlite"); }
    QStringList storeArguments() const
    {
        return onPostgres ? QStringList{"--postgres", postgres->url()} : QStringList{"--database", db()};
    }
    // The large month's database as the server's storage opens it, the server stopped or not.
    std::unique_ptr<appserver::Database> open() const
    {
        // The SQLite path is passed in both cases, while the PostgreSQL URL is filled in only when
        // onPostgres is set, mirroring the choice made in storeArguments().
        return std::make_unique<appserver::Database>(
            appserver::DatabaseConfig{db(), onPostgres ? postgres->url() : QString()});
    }

    // A configuration file of the test's own, so that an installed one never takes part.
    QString config(const QByteArray &text = {})
    {
        // Every call reuses the same path, and WriteOnly truncates it, so settings of an earlier
        // test do not survive. The file is closed when f leaves scope, before the caller can pass
        // the name to a process. Two different configurations cannot be in use at once.
        QFile f(dir.filePath("appserver.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    }

    struct Run {
        int exitCode;
        QString out, err;
    };
    // Runs the executable to its end and collects both streams. It suits only invocations that
    // should stop by themselves, such as a refused setting, --help or --check-config; a server
    // that keeps running needs start().
    static Run run(const QStringList &arguments, const QProcessEnvironment &environment = {})
    {
        QProcess p;
        // With no environment given, the child inherits that of the test process.
        if (!environment.isEmpty())
            p.setProcessEnvironment(environment);
        p.start(APPSERVER_EXE, arguments);
        // Bounds the wait at ten seconds, so a server that starts serving where it should have
        // refused does not hang the suite.
        if (!p.waitForFinished(10000))
            p.kill();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Starts the server on the large month; `fault` arms a fault point of the test build. The
    // port is the one its readiness line tells, 0 when none came (it stopped, or took longer than
    // a loaded machine could explain).
    int start(QProcess &server, const QStringList &security = {"--insecure"}, const QString &fault = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fault left in the environment of whoever runs the tests would otherwise kill servers
        // that should live. Only the fault argument arms one, which also keeps the restart after a
        // crash free of it.
        environment.remove("APPSERVER_FAULT");
        if (!fault.isEmpty())
            environment.insert("APPSERVER_FAULT", fault);
        server.setProcessEnvironment(environment);
        // Port 0 lets the operating system pick a free port, so runs side by side do not collide;
        // the real number is known only from the readiness line.
        server.start(APPSERVER_EXE,
                     QStringList{"--config", config(), "--listen", "127.0.0.1:0"} + storeArguments() + security);
        static const QRegularExpression ready("^Servidor de aplicação escutando em 127\\.0\\.0\\.1:(\\d+) ");
        // One deadline covers the whole wait, so a server that keeps printing other lines cannot
        // extend it.
        const QDeadlineTimer deadline(60000);
        // canReadLine() comes first because a line already buffered would not make
        // waitForReadyRead() return. The wait ends with false when the process stops or the time
        // runs out, which leads to the 0 below.
        while (server.canReadLine() || server.waitForReadyRead(int(deadline.remainingTime()))) {
            while (server.canReadLine())
                if (const QRegularExpressionMatch line = ready.match(QString::fromUtf8(server.readLine()));
                    line.hasMatch())
                    return line.captured(1).toInt();
        }
        return 0;
    }

private slots:
    // Runs once before the other tests, and QtTest runs none of them if it fails. Certificates and
    // the filled SQLite database are therefore preconditions that the later tests do not check
    // again.
    void initTestCase()
    {
        QVERIFY2(certificates.why.isEmpty(), qPrintable(certificates.why));
        QFile pw(dir.filePath("pw.ini"));
        QVERIFY(pw.open(QIODevice::WriteOnly));
        // The password given here is the one every later login of MEDICAO uses; fillLargeMonth()
        // hands the file to the server through --demo-passwords. It must be closed before that
        // process reads it.
        pw.write("[passwords]\nMEDICAO=senha-medicao\n");
        pw.close();
        fillLargeMonth();
    }

    // The configuration file, then the environment, then the command line; no secret printed,
    // nothing started. The settings' problems follow (here: no PostgreSQL there, no channel).
    void checkConfigTellsWhereEachValueCameFrom()
    {
        // The file sets all three values so that each can be traced: listen is overridden by the
        // command line, postgres by the environment, and database/file stays as the file has it.
        const QString file =
            config("[server]\nlisten=0.0.0.0:6000\n[database]\nfile=" + dir.filePath("c.sqlite").toUtf8() +
                   "\npostgres=postgresql://app:senha-na-url@db:5432/menus\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("APPSERVER_POSTGRES_PASSWORD", "segredo-do-ambiente");
        // This URL carries no password, unlike the one in the file, so the password can come only
        // from its own variable. Port 1 is chosen as one where no PostgreSQL is expected to
        // answer.
        environment.insert("APPSERVER_POSTGRES_URL", "postgresql://app@127.0.0.2:1/menus");
        const Run r = run({"--config", file, "--check-config", "--listen", "127.0.0.1:7000"}, environment);
        // The report is printed in full, yet the exit code is 1 because problems were found.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains("problema: O PostgreSQL em 127.0.0.2:1 não responde"), qPrintable(r.out));
        QVERIFY2(r.out.contains("problema: Informe o certificado TLS"), qPrintable(r.out));
        QVERIFY2(r.out.contains("arquivo de configuração: " + file + "\n"), qPrintable(r.out));
        QVERIFY2(r.out.contains("server/listen = 127.0.0.1:7000 (opção --listen)"), qPrintable(r.out));
        QVERIFY2(r.out.contains("database/file = " + dir.filePath("c.sqlite") + " (arquivo " + file + ")"),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains("database/postgres = postgresql://app@127.0.0.2:1/menus (variável de ambiente "
                                "APPSERVER_POSTGRES_URL)"),
                 qPrintable(r.out));
        // Only the fact that a password is set is shown, never its value.
        QVERIFY2(r.out.contains("database/password = (definida)"), qPrintable(r.out));
        // Both a SQLite file and a PostgreSQL URL are set, and PostgreSQL wins.
        QVERIFY2(r.out.contains("banco de dados: PostgreSQL"), qPrintable(r.out));
        QVERIFY(!r.out.contains("segredo") && !r.err.contains("segredo") && !r.out.contains("senha-na-url"));
        // Checking must not create the SQLite database it names.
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
        // The accepted range ends at 60000, so 60001 is the first value past it.
        QTest::newRow("call delay beyond a minute")
            << QStringList{"--call-delay", "60001"} << QByteArray() << "um número de 0 a 60000";
        QTest::newRow("missing file") << QStringList{"--config", "/nonexistent/appserver.ini"} << QByteArray()
                                      << "/nonexistent/appserver.ini";
        QTest::newRow("unknown option") << QStringList{"--lisen", "1"} << QByteArray() << "A opção --lisen não existe.";
        QTest::newRow("option without its value")
            << QStringList{"--listen"} << QByteArray() << "Falta o valor da opção --listen.";
    }

    void aBadConfigurationStopsTheServer()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        // The row's arguments come last. In the missing file row this gives a second --config, and
        // the error has to name that one.
        const Run r = run(QStringList{"--config", config(file), "--database", dir.filePath("bad.sqlite")} + arguments);
        QCOMPARE(r.exitCode, 1);
        // The <3> prefix is the journald priority for errors.
        QVERIFY2(r.err.startsWith("<3>appserver: ") && r.err.contains(expected), qPrintable(r.err));
        // The refusal has to come before the storage is opened, or an empty database would be left
        // behind.
        QVERIFY(!QFile::exists(dir.filePath("bad.sqlite")));
    }

    void aNewerDatabaseIsRefusedAtStart()
    {
        const QString file = dir.filePath("newer.sqlite");
        {
            // The inner block closes this connection before the server opens the same file.
            appserver::Database newer({file, {}});
            // The version returned is the newest this build knows. Recording one more, say 8 when
            // it returns 7, makes the file look migrated by a later server without tying the test
            // to a number.
            const int version = appserver::migrateSchema(newer);
            sql(newer,
                "INSERT INTO SCHEMA_MIGRATION (VERSION_NO, NAME, APPLIED_AT) VALUES (?, 'future', "
                "'2099-01-01T00:00:00')",
                {version + 1});
        }
        const Run r = run({"--config", config(), "--database", file, "--listen", "127.0.0.1:0", "--insecure"});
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
        // No test creates nenhuma.key, so reading it must fail, and the message must name the
        // path.
        QTest::newRow("key that cannot be read") << QStringList{"--listen",   "127.0.0.1:0",
                                                                "--tls-cert", certificates.trusted.certificate,
                                                                "--tls-key",  dir.filePath("nenhuma.key")}
                                                 << "nenhuma.key";
    }

    void refusesAChannelAnEavesdropperCouldRead()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, refusal);
        // The database is the filled one, so the channel options are the only reason left to
        // refuse.
        const Run r = run(QStringList{"--config", config(), "--database", db()} + options);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(refusal), qPrintable(r.err));
    }

    // In Portuguese, Qt's own words of its help included.
    void helpTellsEveryVariableTheTlsSetUpAndTheLog()
    {
        const Run r = run({"--help"});
        QCOMPARE(r.exitCode, 0);
        for (const char *told : {"Uso: appserver",
                                 "--listen",
                                 "--database",
                                 "--postgres",
                                 "--tls-cert",
                                 "--tls-key",
                                 "--insecure",
                                 "--config",
                                 "--check-config",
                                 "--init-demo",
                                 "--port-file",
                                 "APPSERVER_POSTGRES_URL",
                                 "APPSERVER_POSTGRES_PASSWORD",
                                 "APPSERVER_TLS_CERT",
                                 "APPSERVER_TLS_KEY",
                                 "tls/certificate",
                                 "make-tls-cert",
                                 "endereço local",
                                 "código da ocorrência",
                                 "journalctl -p err",
                                 "grpc.health.v1.Health"})
            QVERIFY2(r.out.contains(QString::fromUtf8(told)), told);
        // These are texts of Qt's untranslated help. The comparison is case-sensitive, so FILE
        // does not match --port-file.
        for (const char *english : {"Usage:", "Options:", "Displays", "FILE", "Address"})
            QVERIFY2(!r.out.contains(english), english);
    }

    void servesOverTlsWithTheCertificateOfTheDemo()
    {
        QProcess server;
        const int port =
            start(server, {"--tls-cert", certificates.trusted.certificate, "--tls-key", certificates.trusted.key});
        QVERIFY(port > 0);
        RpcClient client("127.0.0.1", port, certificates.trusted.client());
        QCOMPARE(client.login("MEDICAO", "senha-medicao").token.size(), 64);
        QVERIFY_THROWS_EXCEPTION(WireError, client.login("MEDICAO", "senha-errada"));
        // A client holding the other certificate fails in the TLS handshake, before any call
        // reaches the server, so it adds no line to the log counted below.
        QVERIFY_THROWS_EXCEPTION(
            WireError, RpcClient("127.0.0.1", port, certificates.stranger.client()).login("MEDICAO", "senha-medicao"));
        // Standard error is read only after the process has ended, so the line of the last call is
        // included.
        server.terminate();
        server.waitForFinished();
        // Each call's line carries the priority journald files it under: a login answered is
        // information, one refused a warning.
        const QStringList log =
            QString::fromUtf8(server.readAllStandardError()).split('\n', Qt::SkipEmptyParts).filter("metodo=");
        // Three logins were tried but two lines are expected: the accepted one and the one with
        // the wrong password.
        QCOMPARE(log.size(), 2);
        QVERIFY2(log[0].startsWith("<6>") && log[0].contains(" metodo=Login ") && log[0].endsWith("resultado=OK"),
                 qPrintable(log[0]));
        QVERIFY2(log[1].startsWith("<4>") && log[1].endsWith("resultado=UNAUTHENTICATED"), qPrintable(log[1]));
    }

    // Nothing is expected to listen on port 1, so the login fails while connecting. The error must
    // name the address tried and say in Portuguese that it cannot be reached.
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

private:
    // 2,000 branches of 5 services, with the operator MEDICAO, in the database of `onPostgres`.
    void fillLargeMonth()
    {
        // 2,000 branches of 5 services make 10,000 rows. The fault points and the expected counts
        // of the crash test are built on that product, so the numbers have to change together.
        // execute() blocks until the process ends and returns its exit code.
        QCOMPARE(QProcess::execute(APPSERVER_EXE, QStringList{"--config", config()} + storeArguments() +
                                                      QStringList{"--init-large-month", "2000", "--demo-passwords",
                                                                  dir.filePath("pw.ini")}),
                 0);
    }

    // A number read straight from the database.
    int count(const QString &sql)
    {
        // Declared before the query so that it is destroyed after it. Opening anew for each call
        // means the count sees what is stored, not the state of an earlier connection.
        const std::unique_ptr<appserver::Database> database = open();
        SqlRows q(*database, sql);
        // A query without a row gives -1, which cannot be mistaken for a count of 0.
        return q.next() ? q.value(0).toInt() : -1;
    }

    // The temporary database lives until the end of the full expression, so it outlasts the
    // statement it runs.
    void execute(const QString &text) { sql(*open(), text); }

    // One text per row, with branch, service, approval date and operator joined by a bar. The
    // fixed order lets two lists be compared directly, so a stamp rewritten with another time or
    // operator shows up as a difference.
    QStringList stamps()
    {
        QStringList out;
        const std::unique_ptr<appserver::Database> database = open();
        SqlRows q(*database, "SELECT CDFILIAL, CDSERVFILI, DTAPROCARDMATR, CDOPERAPROCARDMATR FROM CARDAPIO "
                             "ORDER BY CDFILIAL, CDSERVFILI");
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()}
                       .join('|');
        return out;
    }

    // The parameters of getDados, which confirmar also takes as its first five; confirmAll()
    // appends the rest. Order and kinds matter, and index 3, the month, is read by position there.
    static QVector<CallArgument> readArguments()
    {
        // The first day of the current month at midnight: on the 17th it gives the 1st at 00:00.
        // The crash test expects all 10,000 rows from the grid, so it relies on the filled month
        // being this one.
        const QDateTime month(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1), QTime(0, 0));
        return {{wire::ARG_TEXT, ""},
                {wire::ARG_TEXT_IN_OUT, "T"},
                {wire::ARG_TEXT_IN_OUT, "T"},
                {wire::ARG_DATE, month},
                {wire::ARG_TEXT, "MEDICAO"}};
    }

    // Fetches the rows as a client would. The packet is nested: element 1 of the result is itself
    // a list, and element 1 of that list holds the rows. The retried confirmar returns its rows in
    // the same place.
    static ds::DataPacket grid(RpcClient &client, const QString &token)
    {
        return client.call(token, "QMV31500.rdmAprovCardMatr", "getDados", readArguments())
            .result.toList()[1]
            .toList()[1]
            .value<ds::DataPacket>();
    }

    // confirmar of every row of the large month, with a general observation.
    static QVector<CallArgument> confirmAll(const ds::DataPacket &rows)
    {
        ds::ClientDataSet set;
        set.setData(rows);
        // Marks every row with S. Each Edit() needs its Post() for the change to be part of the
        // packet taken from Data() below.
        for (set.First(); !set.Eof(); set.Next()) {
            set.Edit();
            set.FieldByName("IDMARCADO").setAsString("S");
            set.Post();
        }
        // The observation travels as a data set of one record, built in memory: the fields must be
        // defined before CreateDataSet(), and the record posted before Data() is read.
        ds::ClientDataSet obs("cdsObservacao");
        obs.setFieldDefs({ds::FieldDef::dateTime("DTMESCARDAPROVMATR"), ds::FieldDef::text("DSGERAPROCARDMATR", 2000)});
        obs.CreateDataSet();
        obs.Append();
        // Must be the same month as in the read arguments, since the observation belongs to it.
        obs.FieldByName("DTMESCARDAPROVMATR").setAsDateTime(readArguments()[3].value.toDateTime());
        obs.FieldByName("DSGERAPROCARDMATR").setAsString("Mês revisto inteiro.");
        obs.Post();
        QVector<CallArgument> args = readArguments();
        args << CallArgument{wire::ARG_VARIANT, QVariant::fromValue(obs.Data())}
             << CallArgument{wire::ARG_VARIANT, QVariant::fromValue(set.Data())} << CallArgument{wire::ARG_TEXT, "01"}
             << CallArgument{wire::ARG_TEXT_IN_OUT, "N"};
        return args;
    }

    // Counts approved rows in a packet sent by the server, where count() looks at the database
    // itself. A row is approved when its date is not null; each such comparison adds 1.
    static int approvedIn(const ds::DataPacket &rows)
    {
        ds::ClientDataSet set;
        set.setData(rows);
        int n = 0;
        for (set.First(); !set.Eof(); set.Next())
            n += !set.FieldByName("DTAPROCARDMATR").IsNull();
        return n;
    }

private slots:
    void killedInsideAConfirmLeavesItWholeOrUndone_data()
    {
        QTest::addColumn<bool>("postgresql");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("committed");
        // Two back ends times four fault points make eight cases.
        for (const bool pg : {false, true}) {
            // Adds a case with the back end already streamed in as its first column; the caller
            // supplies the fault and the expected outcome. The name comes out as "sqlite, halfway
            // through the rows".
            const auto row = [pg](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", pg ? "postgres" : "sqlite", name) << pg;
            };
            row("after the first row written") << "confirmar.row:1" << false;
            row("halfway through the rows") << "confirmar.row:5000" << false;
            // 10000 is the last row of the month, so every stamp is written and yet nothing may
            // remain, because the commit has not happened.
            row("after the last row, before the history") << "confirmar.row:10000" << false;
            // The only case whose work must survive: the data is stored and only the reply is
            // lost.
            row("after the commit, before the reply") << "confirmar.commit:1" << true;
        }
    }

    // The server dies inside the write transaction (or just after its commit), where the test
    // build's fault point says; after a restart on the same file the rows, the observation and
    // the history are all there or none is, and the client that lost the reply reads the truth.
    // Retrying the confirmar whose reply was lost stamps nothing twice.
    void killedInsideAConfirmLeavesItWholeOrUndone()
    {
#ifndef FAULT_POINTS
        QSKIP("the server's fault points are compiled in the test build only (./run test)");
#endif
        QFETCH(bool, postgresql);
        QFETCH(QString, fault);
        QFETCH(bool, committed);
        // Has to run before onPostgres is set, because the helpers then read the URL from
        // postgres.
        if (postgresql && !postgresAvailable(postgres))
            QSKIP(qPrintable("PostgreSQL unavailable: " + postgres->why()));
        onPostgres = postgresql;
        // A failed QVERIFY returns from the function at once. The guard resets the flag on that
        // path too, so later cases do not go to PostgreSQL by accident.
        const auto back = qScopeGuard([this] { onPostgres = false; });
        // exchange() returns the old value: the first PostgreSQL case gets false and fills the
        // database, the following ones get true and skip it.
        if (onPostgres && !std::exchange(postgresFilled, true))
            fillLargeMonth();
        // The cases of one back end share a database, and the committed one leaves all 10,000 rows
        // approved. Stamps, history and observations are cleared before the server starts, so the
        // counts below come from this case alone.
        execute("UPDATE CARDAPIO SET DTAPROCARDMATR = NULL, CDOPERAPROCARDMATR = NULL, NMOPERADOR = NULL");
        execute("DELETE FROM HISTAPROCARDMATR");
        execute("DELETE FROM OBSMES");

        QProcess server;
        // The fault is armed from the start but sits in confirmar, so the login and the reading of
        // the grid must get past it.
        const int port = start(server, {"--insecure"}, fault);
        QVERIFY(port > 0);
        RpcClient client("127.0.0.1", port, ClientSecurity::plainText());
        const QString token = client.login("MEDICAO", "senha-medicao").token;
        // Built once, from rows that are still unapproved, and kept for the retry after the
        // restart.
        const QVector<CallArgument> confirm = confirmAll(grid(client, token));
        try {
            client.call(token, "QMV31500.rdmAprovCardMatr", "confirmar", confirm);
            QFAIL("the server answered past its fault point");
        } catch (const WireError &e) {
            // The client must report the lost connection with the address of the server it was
            // talking to.
            QVERIFY2(e.message().contains(QString("127.0.0.1:%1").arg(port)), qPrintable(e.message()));
        }
        QVERIFY(server.waitForFinished(10000));
        // The fault point ends the process with an exit status of its own; a crash by signal would
        // be reported as CrashExit and fail here.
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), appserver::FaultExitStatus); // died at the point, inside the write

        // There is no value in between: with confirmar.row:5000, half of the rows had been written
        // inside the transaction and 0 must remain. These counts run before the restart, so the
        // database has to be consistent without help from a new server.
        const int all = committed ? 10000 : 0;
        QCOMPARE(count("SELECT COUNT(*) FROM CARDAPIO WHERE DTAPROCARDMATR IS NOT NULL"), all);
        QCOMPARE(count("SELECT COUNT(*) FROM CARDAPIO WHERE CDOPERAPROCARDMATR = 'MEDICAO'"), all);
        QCOMPARE(count("SELECT COUNT(*) FROM HISTAPROCARDMATR"), all);
        // Equal totals could still hide entries that belong to other rows. The join ties each
        // entry to its menu row by branch, service and month, and requires action A and the same
        // operator.
        QCOMPARE(count("SELECT COUNT(*) FROM CARDAPIO C JOIN HISTAPROCARDMATR H ON H.CDFILIAL = C.CDFILIAL "
                       "AND H.CDSERVFILI = C.CDSERVFILI AND H.DTMESCARD = C.DTMESCARD AND H.IDACAO = 'A' "
                       "AND H.CDOPERADOR = C.CDOPERAPROCARDMATR"),
                 all);
        QCOMPARE(count("SELECT COUNT(*) FROM OBSMES WHERE DSGERAPROCARDMATR = 'Mês revisto inteiro.'"),
                 committed ? 1 : 0);

        QProcess again;
        // Started without a fault and on a new port, so the old client and its token are of no use
        // and a fresh login is needed.
        const int newPort = start(again);
        QVERIFY(newPort > 0);
        RpcClient after("127.0.0.1", newPort, ClientSecurity::plainText());
        const QString newToken = after.login("MEDICAO", "senha-medicao").token;
        QCOMPARE(approvedIn(grid(after, newToken)), all); // the truth, for a client that lost the reply
        if (committed) {
            const QStringList before = stamps();
            // Sends the very arguments of the lost call, whose rows still say unapproved although
            // the database has them stamped. The server has to notice this from its own data.
            const QVariantList retry =
                after.call(newToken, "QMV31500.rdmAprovCardMatr", "confirmar", confirm).result.toList();
            // Element 0 of the reply tells success; on failure element 1 is printed as the reason.
            // This check comes before retry[1] is indexed as a list.
            QVERIFY2(retry.value(0).toBool(), qPrintable(retry.value(1).toString()));
            // The retry counts as done for the user: it returns the grid with all rows approved.
            QCOMPARE(approvedIn(retry[1].toList()[1].value<ds::DataPacket>()), 10000);
            QCOMPARE(stamps(), before);                                      // no second stamp
            QCOMPARE(count("SELECT COUNT(*) FROM HISTAPROCARDMATR"), 10000); // nor a second history entry
        }
        // Waiting for the end matters because the next case clears the same tables and should not
        // meet a server still holding the database.
        again.terminate();
        again.waitForFinished();
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestServerProcess)
#include "tst_serverprocess.moc"
