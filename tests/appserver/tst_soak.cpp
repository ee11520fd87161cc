#include "appserver/Database.h"
#include "appserver/Passwords.h"
#include "appserver/Schema.h"
#include "appserver/Stamps.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/RpcClient.h"
#include "platform/rpc/WireError.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/Sql.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <algorithm>
#include <atomic>

using namespace rpc;

// Many operators at once: 50 clients, each 1,000 operations (reads, confirms and cancels of the
// same menus as the others), against two server processes on one PostgreSQL database, on
// loopback. Every operation must be answered, and the rows and the history of decisions must
// agree at the end: no approval lost, none doubled. Prints the operations per second and the
// worst latency.
//
// The run has a time budget of its own in place of a fixed limit: its operations one after
// another at the pace one client alone keeps on this machine just before (so a slower machine, or
// one busy with other work, gets more; fifty clients on two servers go faster than that
// anywhere), stretched further as the machine's load rises above the one of that measure. A server that stalls,
// deadlocks or slows down by several times still fails it, with how far the run got.
class TestSoak : public QObject {
    Q_OBJECT

    static constexpr int Clients = 50;
    static constexpr int OperationsPerClient = 1000;
    static constexpr int Operators = 5;
    static constexpr int Branches = 20;
    static constexpr int Services = 5;
    static constexpr int CalibrationOperations = 100;

    PostgresCluster postgres;
    QTemporaryDir dir;
    const QDateTime month = QDateTime(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1), QTime(0, 0));

    static QString operatorCode(int i) { return QStringLiteral("OP%1").arg(i + 1, 2, 10, QChar('0')); }
    static QString branchCode(int i) { return QStringLiteral("%1").arg(i + 1, 4, 10, QChar('0')); }
    static QString serviceCode(int i) { return QStringLiteral("%1").arg(i + 1, 5, 10, QChar('0')); }

    void fill(appserver::Database &db)
    {
        appserver::migrateSchema(db);
        const qint64 monthKey = appserver::storedMonth(month.date());
        const qint64 branchApproved = appserver::storedStamp(QDate::currentDate().addDays(-1), QTime(9, 0));
        const qint64 deadline = appserver::storedStamp(QDate::currentDate().addDays(10), QTime(23, 0));
        const QString hash = appserver::hashPassword("senha-soak");
        appserver::Transaction t(db);
        sql(db, "INSERT INTO TIPOCUSTO VALUES ('01', 'Custo Padrão')");
        sql(db, "INSERT INTO GRUPOFILIAL VALUES ('0000000001', 'Todas')");
        for (int o = 0; o < Operators; ++o)
            sql(db, "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDACESSOAPROV, DSSENHAHASH) VALUES (?, ?, 'S', ?)",
                {operatorCode(o), "Operador " + operatorCode(o), hash});
        for (int b = 0; b < Branches; ++b) {
            sql(db, "INSERT INTO FILIAL VALUES (?, ?, '0000000001', '01', 'N')",
                {branchCode(b), "Filial " + branchCode(b)});
            for (int o = 0; o < Operators; ++o)
                sql(db, "INSERT INTO FILIOPER VALUES (?, ?)", {operatorCode(o), branchCode(b)});
            for (int s = 0; s < Services; ++s) {
                sql(db, "INSERT INTO SERVFILI VALUES (?, ?, ?)",
                    {branchCode(b), serviceCode(s), "Serviço " + serviceCode(s)});
                sql(db,
                    "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, "
                    "VLCUSTOREFEICAO) VALUES (?, ?, ?, ?, ?, 10)",
                    {branchCode(b), serviceCode(s), monthKey, branchApproved, deadline});
            }
        }
        t.commit();
    }

    int start(QProcess &server, const QString &name)
    {
        const QString portFile = dir.filePath(name + ".port");
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice()); // one log line per call: 50,000 of them
        server.start(APPSERVER_EXE, {"--config", dir.filePath("empty.ini"), "--postgres", postgres.url(), "--listen",
                                     "127.0.0.1:0", "--insecure", "--port-file", portFile});
        // The port file appears whole once the server listens; a loaded machine may take a while.
        const QDeadlineTimer patience(60000);
        while (!QFile::exists(portFile) && server.state() != QProcess::NotRunning && !patience.hasExpired())
            QTest::qWait(50);
        QFile f(portFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toInt();
    }

    struct ClientRun {
        qint64 worstMicros = 0;
        QStringList failures;
    };

    // The 1-minute load average per core: 1 when every core has had one runnable task.
    static double loadPerCore()
    {
        QFile f("/proc/loadavg");
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readAll().split(' ').value(0).toDouble() / std::max(1, QThread::idealThreadCount());
    }

    std::atomic<int> done{0}; // operations answered, for the report of a run out of time

    // One operator's client: reads a branch's grid, confirms two of its menus, reads it again,
    // cancels two, and so on over the branches, as the screen does.
    ClientRun runClient(int client, int port, const QString &token, const QString &op, int operations,
                        int callTimeoutMs)
    {
        ClientRun run;
        RpcClient rpc("127.0.0.1", port, ClientSecurity::plainText(), callTimeoutMs);
        ds::DataPacket grid;
        for (int i = 0; i < operations; ++i, ++done) {
            const QString branches = "_" + branchCode((client * 7 + i / 2) % Branches) + "_";
            QVector<CallArgument> args{{wire::ARG_TEXT, ""},
                                       {wire::ARG_TEXT_IN_OUT, branches},
                                       {wire::ARG_TEXT_IN_OUT, "T"},
                                       {wire::ARG_DATE, month},
                                       {wire::ARG_TEXT, op}};
            const bool read = i % 2 == 0;
            if (!read) {
                ds::ClientDataSet set;
                set.setData(grid);
                for (set.First(); !set.Eof(); set.Next()) {
                    const int service = set.FieldByName("CDSERVFILI").AsString().toInt() - 1;
                    if (service == (client + i) % Services || service == (client + i + 2) % Services) {
                        set.Edit();
                        set.FieldByName("IDMARCADO").setAsString("S");
                        set.Post();
                    }
                }
                args << CallArgument{wire::ARG_VARIANT, QVariant()}
                     << CallArgument{wire::ARG_VARIANT, QVariant::fromValue(set.Data())};
                if (i % 4 == 1)
                    args << CallArgument{wire::ARG_TEXT, "01"} << CallArgument{wire::ARG_TEXT_IN_OUT, "N"};
            }
            const QString method = read ? "getDados" : i % 4 == 1 ? "confirmar" : "cancelar";
            QElapsedTimer timer;
            timer.start();
            try {
                const QVariantList reply = rpc.call(token, "QMV31500.rdmAprovCardMatr", method, args).result.toList();
                if (!reply.value(0).toBool())
                    run.failures << method + ": " + reply.value(1).toString();
                else if (read)
                    grid = reply[1].toList()[1].value<ds::DataPacket>();
            } catch (const WireError &e) {
                run.failures << method + ": " + e.message();
            }
            run.worstMicros = std::max(run.worstMicros, timer.nsecsElapsed() / 1000);
        }
        return run;
    }

private slots:
    void initTestCase()
    {
        if (postgres.url().isEmpty())
            QSKIP(qPrintable("PostgreSQL unavailable: " + postgres.why()));
        QFile(dir.filePath("empty.ini")).open(QIODevice::WriteOnly);
        appserver::Database db({{}, postgres.url(), {}});
        fill(db);
    }

    void fiftyClientsOnTwoServersLoseAndDoubleNothing()
    {
        QProcess first, second;
        const int ports[] = {start(first, "first"), start(second, "second")};
        QVERIFY(ports[0] > 0 && ports[1] > 0);
        QStringList tokens;
        for (int o = 0; o < Operators; ++o)
            tokens << RpcClient("127.0.0.1", ports[o % 2], ClientSecurity::plainText())
                          .login(operatorCode(o), "senha-soak")
                          .token;

        QElapsedTimer elapsed;
        elapsed.start();
        const ClientRun alone = runClient(0, ports[0], tokens[0], operatorCode(0), CalibrationOperations, 600000);
        QVERIFY2(alone.failures.isEmpty(), qPrintable(alone.failures.mid(0, 5).join('\n')));
        const double perOperation = elapsed.nsecsElapsed() / 1e9 / CalibrationOperations;
        const double budget = perOperation * Clients * OperationsPerClient;
        const double measuredUnder = 1 + loadPerCore();
        double stretch = 1;

        done = 0;
        elapsed.restart();
        QThreadPool pool;
        pool.setMaxThreadCount(Clients);
        QList<QFuture<ClientRun>> runs;
        const int callTimeoutMs = int(std::min(budget * 4 * 1000, 3600e3)); // no call outlives the run
        for (int c = 0; c < Clients; ++c)
            runs << QtConcurrent::run(&pool, [=, this] {
                return runClient(c, ports[c % 2], tokens[c % Operators], operatorCode(c % Operators),
                                 OperationsPerClient, callTimeoutMs);
            });
        const auto finished = [&runs] {
            return std::all_of(runs.begin(), runs.end(), [](const QFuture<ClientRun> &r) { return r.isFinished(); });
        };
        while (!finished()) {
            stretch = std::max(stretch, (1 + loadPerCore()) / measuredUnder);
            if (elapsed.elapsed() / 1000.0 > budget * stretch) {
                const int answered = done;
                first.kill(); // the clients' calls fail at once, and their threads end
                second.kill();
                pool.waitForDone();
                QFAIL(qPrintable(QStringLiteral("%1 of %2 operations answered in %3 s, the budget of this machine "
                                                "(%4 ms an operation alone, load %5 per core then, %6 now)")
                                     .arg(answered)
                                     .arg(Clients * OperationsPerClient)
                                     .arg(budget * stretch, 0, 'f', 0)
                                     .arg(perOperation * 1000, 0, 'f', 2)
                                     .arg(measuredUnder - 1, 0, 'f', 1)
                                     .arg(loadPerCore(), 0, 'f', 1)));
            }
            QThread::msleep(100);
        }
        qint64 worst = 0;
        QStringList failures;
        for (QFuture<ClientRun> &r : runs) {
            worst = std::max(worst, r.result().worstMicros);
            failures += r.result().failures;
        }
        const double seconds = elapsed.nsecsElapsed() / 1e9;
        const int operations = Clients * OperationsPerClient;
        qInfo().noquote() << QStringLiteral("soak: %1 operations by %2 clients on 2 servers in %3 s: %4 operations/s, "
                                            "worst latency %5 ms (budget %6 s)")
                                 .arg(operations)
                                 .arg(Clients)
                                 .arg(seconds, 0, 'f', 1)
                                 .arg(operations / seconds, 0, 'f', 0)
                                 .arg(worst / 1000.0, 0, 'f', 1)
                                 .arg(budget * stretch, 0, 'f', 0);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join('\n')));

        // Each decision flips its row: per row, approvals outnumber withdrawals by one exactly when
        // the row is approved now, and the stamp is the one of an approval in the history.
        appserver::Database db({{}, postgres.url(), {}});
        SqlRows q(
            db,
            "SELECT C.CDFILIAL, C.CDSERVFILI, CASE WHEN C.DTAPROCARDMATR IS NULL THEN 0 ELSE 1 END, "
            "(SELECT COUNT(*) FROM HISTAPROCARDMATR H WHERE H.CDFILIAL = C.CDFILIAL AND H.CDSERVFILI = C.CDSERVFILI "
            " AND H.DTMESCARD = C.DTMESCARD AND H.IDACAO = 'A'), "
            "(SELECT COUNT(*) FROM HISTAPROCARDMATR H WHERE H.CDFILIAL = C.CDFILIAL AND H.CDSERVFILI = C.CDSERVFILI "
            " AND H.DTMESCARD = C.DTMESCARD AND H.IDACAO = 'C'), "
            "(SELECT COUNT(*) FROM HISTAPROCARDMATR H WHERE H.CDFILIAL = C.CDFILIAL AND H.CDSERVFILI = C.CDSERVFILI "
            " AND H.DTMESCARD = C.DTMESCARD AND H.IDACAO = 'A' AND H.CDOPERADOR = C.CDOPERAPROCARDMATR "
            " AND H.DTACAO / 1000 * 1000 = C.DTAPROCARDMATR) "
            "FROM CARDAPIO C");
        int rows = 0, decisions = 0;
        while (q.next()) {
            const QString row = q.value(0).toString() + "/" + q.value(1).toString();
            const bool approved = q.value(2).toInt() == 1;
            const int approvals = q.value(3).toInt(), withdrawals = q.value(4).toInt();
            QVERIFY2(approvals - withdrawals == (approved ? 1 : 0),
                     qPrintable(QString("%1: %2 approvals, %3 withdrawals, approved %4")
                                    .arg(row)
                                    .arg(approvals)
                                    .arg(withdrawals)
                                    .arg(approved)));
            if (approved)
                QVERIFY2(q.value(5).toInt() >= 1, qPrintable(row + ": its stamp is no approval of the history"));
            ++rows;
            decisions += approvals + withdrawals;
        }
        QCOMPARE(rows, Branches * Services);
        QVERIFY(decisions > 0);
        first.terminate();
        second.terminate();
        first.waitForFinished();
        second.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
