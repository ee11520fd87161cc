/*
 * Runs the server program as a child process to add, link, disable and list operators, then checks
 * the effects through its printed text, the database tables and logins to a running server. Before
 * a test, init() builds an empty schema with two branches and one operator, using the same command
 * line that is under test. The test, the command runs and the servers are separate processes that
 * meet only in the database named by databaseOptions(), so a server has to notice changes made
 * while it runs. cleanup() stops the servers before the database connection and the directory go.
 */
#include "appserver/Database.h"
#include "appserver/Schema.h"
#include "platform/rpc/RpcClient.h"
#include "platform/rpc/WireError.h"
#include "tests/support/BackEnds.h"
#include "tests/support/Sql.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

using namespace rpc;

// The module name sent with the remote calls of these tests, both the access check and the probe
// of a token.
static const QString Module = "QMV31500.rdmAprovCardMatr";

// `appserver operator …` as an administrator runs it, on either back end, and what the real server
// process then lets the operators do over the wire.
class TestOperatorAdmin : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    // Made anew by init(), so the SQLite file, the configuration and the port files of one test
    // are not seen by the next.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<appserver::Database> db; // the test's own look at the database
    // Owns the server processes beyond startServer(), so that they keep running through the test
    // until cleanup() ends them. Its size also numbers the port files.
    std::vector<std::unique_ptr<QProcess>> servers;

    // What one finished run of the program left: its exit code and its two output channels,
    // decoded as UTF-8 because the messages have accents.
    struct Run {
        int exitCode;
        QString out, err;
    };

    // The options that name the database of the row's back end, with a configuration file of the
    // test's own, so that an installed one never takes part.
    QStringList databaseOptions() const
    {
        QFETCH_GLOBAL(bool, onPostgres);
        const QStringList config{"--config", dir->filePath("appserver.ini")};
        return config + (onPostgres ? QStringList{"--postgres", postgres->url()}
                                    : QStringList{"--database", dir->filePath("server.sqlite")});
    }

    // The caller's environment without the variables that could change what a run does: the
    // PostgreSQL settings would compete with the row's options, and the history test expects the
    // effective user's name, not one carried in by SUDO_USER.
    static QProcessEnvironment environment()
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"APPSERVER_POSTGRES_URL", "APPSERVER_POSTGRES_PASSWORD", "SUDO_USER"})
            e.remove(name);
        return e;
    }

    // The program run once, `input` on its standard input (closed after it).
    Run admin(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        // The database options come after the sub-command's own arguments, so each run also has
        // the program parse options that follow positional arguments.
        p.start(APPSERVER_EXE, QStringList{"operator"} + arguments + databaseOptions());
        p.write(input);
        // QProcess closes the channel once the pending input is written. A program reading its
        // standard input then meets the end instead of waiting; with empty input it meets it at
        // once, which the row without a password relies on.
        p.closeWriteChannel();
        if (!p.waitForFinished(30000))
            p.kill();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // A server process on the database, in plain text on loopback; returns its port, 0 when it
    // did not start.
    int startServer()
    {
        // Named from the count before the new server is added: the first gets port0, the second
        // port1. Two servers of one test thus never read each other's port.
        const QString portFile = dir->filePath(QString("port%1").arg(servers.size()));
        auto &server = servers.emplace_back(std::make_unique<QProcess>());
        server->setProcessEnvironment(environment());
        server->setStandardErrorFile(QProcess::nullDevice());
        server->setStandardOutputFile(QProcess::nullDevice());
        // Port 0 lets the system pick a free port, which the server then reports through the port
        // file.
        server->start(APPSERVER_EXE, databaseOptions() +
                                         QStringList{"--listen", "127.0.0.1:0", "--insecure", "--port-file", portFile});
        const QDeadlineTimer deadline(60000);
        // The file's appearance is the sign that the server is up. A process that ends early stops
        // the wait before the minute is over; qWait runs the event loop meanwhile, which lets
        // QProcess notice that end.
        while (!QFile::exists(portFile) && !deadline.hasExpired() && server->state() != QProcess::NotRunning)
            QTest::qWait(20);
        QFile f(portFile);
        // A file that is absent, empty or not a number gives 0, which callers reject with port >
        // 0.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toInt() : 0;
    }

    // The failure text of a login; empty when it succeeded.
    static QString loginFailure(int port, const QString &op, const QString &password)
    {
        try {
            // A new client for each attempt, so no state of an earlier login carries over. Only a
            // WireError becomes text; another exception leaves the function.
            RpcClient(QStringLiteral("127.0.0.1"), port, ClientSecurity::plainText()).login(op, password);
            return {};
        } catch (const WireError &e) {
            return e.message();
        }
    }

    // The failure text of a call made with the token, empty when it succeeded. The call serves
    // only to show whether the server still accepts the session, so its result is dropped.
    static QString callFailure(int port, const QString &token)
    {
        try {
            RpcClient(QStringLiteral("127.0.0.1"), port, ClientSecurity::plainText())
                .call(token, Module, "getGrupoFili", {});
            return {};
        } catch (const WireError &e) {
            return e.message();
        }
    }

    // Every row the administration may write, of every table it writes.
    QStringList snapshot() const
    {
        QStringList rows;
        for (const char *table : {"OPERADOR", "FILIOPER", "SESSAO", "HISTOPERADOR"}) {
            QStringList of;
            // Every column, however many the table has: read by QtSql on the server's connection.
            QSqlQuery q(db->connection());
            // A failed query throws instead of giving no rows; otherwise two failed snapshots
            // would compare equal and hide a change.
            if (!q.exec(QString("SELECT * FROM %1").arg(table)))
                throw std::runtime_error(q.lastError().text().toStdString());
            while (q.next()) {
                QStringList values;
                // Null gets a text of its own, so a column going from Null to an empty string
                // shows as a difference.
                for (int i = 0; i < q.record().count(); ++i)
                    values << (q.isNull(i) ? QString("<null>") : q.value(i).toString());
                of << QString(table) + "|" + values.join('|');
            }
            // The query sets no order, so rows are sorted within their table; equal contents then
            // give equal lists whatever order the database returns.
            of.sort();
            rows << of;
        }
        return rows;
    }

    // The first column of the first row as a number. Without a row it gives -1, which no COUNT can
    // return, so the comparison fails.
    int count(const QString &sql) const
    {
        SqlRows q(*db, sql);
        return q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    // Global rows: each test function below runs once for each row, and reads its back end with
    // QFETCH_GLOBAL.
    void initTestCase_data() { addBackEndRows(); }

    // A database as the server leaves it on its first start, with two branches and the operator
    // ADMIN (head office, password "senha-admin-1") linked to 0001, added by the program.
    void init()
    {
        SKIP_UNLESS_ROW_BACK_END_RUNS(postgres);
        dir = std::make_unique<QTemporaryDir>();
        QFile config(dir->filePath("appserver.ini"));
        // Opening for writing creates the file; nothing is put in it, so the runs take their
        // settings from the command line.
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The SQLite path must be the one databaseOptions() gives, or the test would look at
        // another database than the program writes.
        db = std::make_unique<appserver::Database>(
            appserver::DatabaseConfig{dir->filePath("server.sqlite"), rowDatabaseUrl(postgres)});
        // The PostgreSQL cluster outlives a test, so what the previous one left is removed here;
        // the SQLite file lies in a new directory.
        if (db->isPostgres())
            emptyPostgresSchema(*db);
        // Has to come before the first run of the program: the operator command refuses a SQLite
        // file that does not exist.
        appserver::migrateSchema(*db);
        sql(*db, "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Porto Alegre'), ('0002', 'Curitiba')");
        const Run add =
            admin({"add", "ADMIN", "Ana Administradora", "--head-office", "--password-stdin"}, "senha-admin-1\n");
        QVERIFY2(add.exitCode == 0, qPrintable(add.err));
        const Run link = admin({"link", "ADMIN", "0001"});
        QVERIFY2(link.exitCode == 0, qPrintable(link.err));
    }

    void cleanup()
    {
        // terminate() only asks, so the wait makes sure that a server is gone before its files and
        // the PostgreSQL schema are touched again.
        for (auto &s : servers) {
            s->terminate();
            s->waitForFinished();
        }
        servers.clear();
        db.reset();
        dir.reset();
    }

    void addedOperatorsLogInWithTheirAccessAndBranches()
    {
        const Run add = admin({"add", "FILIAL02", "Carla Dias", "--password-stdin"}, "senha-carla-1\n");
        QCOMPARE(add.exitCode, 0);
        QVERIFY2(add.out.contains("Operador FILIAL02: incluído"), qPrintable(add.out));
        // Links both branches and then takes 0001 away, so the list must show 0002 alone.
        QCOMPARE(admin({"link", "FILIAL02", "0002", "0001"}).exitCode, 0);
        QCOMPARE(admin({"unlink", "FILIAL02", "0001"}).exitCode, 0);

        const Run list = admin({"list"});
        QCOMPARE(list.exitCode, 0);
        // This local hides the member function of the same name from here on, which is why the
        // later run is written this->admin.
        static const QRegularExpression admin("\nADMIN +Ana Administradora +sim +ativo +0001\n");
        static const QRegularExpression branch("\nFILIAL02 +Carla Dias +não +ativo +0002\n");
        QVERIFY2(admin.match(list.out).hasMatch() && branch.match(list.out).hasMatch(), qPrintable(list.out));

        const int port = startServer();
        QVERIFY(port > 0);
        for (const auto &[op, password, access] :
             {std::tuple("ADMIN", "senha-admin-1", true), std::tuple("FILIAL02", "senha-carla-1", false)}) {
            RpcClient client("127.0.0.1", port, ClientSecurity::plainText());
            const RpcClient::Login login = client.login(op, password);
            // ADMIN was added with --head-office and must be given access; FILIAL02 was added
            // without it and must not.
            QCOMPARE(client.call(login.token, Module, "verificaAcessoOper", {{wire::ARG_TEXT, op}}).result.toBool(),
                     access);
        }
        QCOMPARE(loginFailure(port, "FILIAL02", "senha-admin-1"), QString("Operador ou senha inválidos."));

        // The log: each change, by the system user who made it, and never a password.
        const Run history = this->admin({"history"});
        QCOMPARE(history.exitCode, 0);
        // One line for each change: ADMIN added and linked by init(), then FILIAL02 added, linked
        // and unlinked, which makes five. Linking two branches in one run is a single line.
        QCOMPARE(history.out.count('\n'), 5);
        const QString user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
        // The branches stand in the order of the command line, 0002 before 0001, not sorted.
        QVERIFY2(history.out.contains("  FILIAL02  " + user + "  filiais ligadas: 0002, 0001\n"),
                 qPrintable(history.out));
        // The passwords used here all begin with "senha-", so one search finds any of them.
        QVERIFY(!history.out.contains("senha-") && !add.out.contains("senha-") && !add.err.contains("senha-"));
        QCOMPARE(count("SELECT COUNT(*) FROM HISTOPERADOR WHERE DSALTERACAO LIKE '%senha-%'"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM HISTOPERADOR WHERE CDUSUARIOSIS = ''"), 0);
    }

    void aNewPasswordEndsTheOpenSessions()
    {
        const int port = startServer();
        QVERIFY(port > 0);
        const QString token =
            RpcClient("127.0.0.1", port, ClientSecurity::plainText()).login("ADMIN", "senha-admin-1").token;
        // Shows that the token works before the change, so that its later refusal can be put down
        // to the new password.
        QVERIFY(callFailure(port, token).isEmpty());

        const Run reset = admin({"password", "ADMIN", "--password-stdin"}, "senha-admin-2\n");
        QCOMPARE(reset.exitCode, 0);
        // The single login above is the one session counted; calls made with its token open no
        // other.
        QVERIFY2(reset.out.contains("senha definida; 1 sessão encerrada"), qPrintable(reset.out));
        QVERIFY(!callFailure(port, token).isEmpty());
        QCOMPARE(loginFailure(port, "ADMIN", "senha-admin-1"), QString("Operador ou senha inválidos."));
        QVERIFY(loginFailure(port, "ADMIN", "senha-admin-2").isEmpty());
    }

    void aDisabledOperatorIsRefusedUntilEnabled()
    {
        const int port = startServer();
        QVERIFY(port > 0);
        const QString token =
            RpcClient("127.0.0.1", port, ClientSecurity::plainText()).login("ADMIN", "senha-admin-1").token;

        const Run disable = admin({"disable", "ADMIN"});
        QCOMPARE(disable.exitCode, 0);
        QVERIFY2(disable.out.contains("desativado; 1 sessão encerrada"), qPrintable(disable.out));
        QVERIFY(!callFailure(port, token).isEmpty());
        const QString refused = loginFailure(port, "ADMIN", "senha-admin-1");
        QVERIFY2(refused.contains("desativado"), qPrintable(refused));
        // A wrong password gets the usual refusal even while the operator is disabled; only the
        // right one is told of the disabling.
        QCOMPARE(loginFailure(port, "ADMIN", "errada"), QString("Operador ou senha inválidos."));
        QVERIFY(admin({"list"}).out.contains(QRegularExpression("\nADMIN .* desativado ")));

        QCOMPARE(admin({"enable", "ADMIN"}).exitCode, 0);
        QVERIFY(loginFailure(port, "ADMIN", "senha-admin-1").isEmpty());
    }

    // Failed logins on one instance refuse the operator on every instance; the list shows it and
    // a new password lifts it.
    void aLockOutIsListedSharedAndLiftedByANewPassword()
    {
        const int port = startServer();
        // A second process on the same database; the two have nothing else in common through which
        // a lock-out could pass.
        const int other = startServer();
        QVERIFY(port > 0 && other > 0);
        // All five attempts still get the ordinary refusal; the lock-out shows from the next login
        // on.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(loginFailure(port, "ADMIN", "errada"), QString("Operador ou senha inválidos."));
        // Uses the right password, so the refusal can only come from the failures counted on the
        // first instance.
        QVERIFY(loginFailure(other, "ADMIN", "senha-admin-1").startsWith("Muitas tentativas"));
        // Only the start of the date is matched, since the end of the lock-out depends on when the
        // test runs.
        QVERIFY(admin({"list"}).out.contains(QRegularExpression("\nADMIN .* ativo, bloqueado até \\d\\d/")));

        QCOMPARE(admin({"password", "ADMIN", "--password-stdin"}, "senha-admin-2\n").exitCode, 0);
        QVERIFY(!admin({"list"}).out.contains("bloqueado"));
        QVERIFY(loginFailure(port, "ADMIN", "senha-admin-2").isEmpty());
        QVERIFY(loginFailure(other, "ADMIN", "senha-admin-2").isEmpty());
    }

    void badInputWritesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        // The expected exit code: 1 when a well-formed command is refused for its values or the
        // stored data, 2 when the command line itself is wrong.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // An acceptable password, so that rows using it fail for their other fault.
        const QByteArray good = "senha-boa-12\n";
        QTest::newRow("code of 13 characters")
            << QStringList{"add", "ABCDEFGHIJKLM", "Nome", "--password-stdin"} << good << 1 << "de 1 a 12 caracteres";
        QTest::newRow("code with a blank")
            << QStringList{"add", "ANA B", "Nome", "--password-stdin"} << good << 1 << "não pode ter espaços";
        QTest::newRow("code taken") << QStringList{"add", "ADMIN", "Outra", "--password-stdin"} << good << 1
                                    << "O operador ADMIN já existe";
        QTest::newRow("name of 41 characters")
            << QStringList{"add", "NOVO", QString(41, 'n'), "--password-stdin"} << good << 1 << "de 1 a 40 caracteres";
        QTest::newRow("blank name") << QStringList{"add", "NOVO", "  ", "--password-stdin"} << good << 1
                                    << "O nome do operador";
        // Eight bytes with the line end but seven characters without it: the line end must not
        // count towards the minimum of 8.
        QTest::newRow("password of 7 characters") << QStringList{"add", "NOVO", "Nome", "--password-stdin"}
                                                  << QByteArray("1234567\n") << 1 << "pelo menos 8 caracteres";
        QTest::newRow("no password on standard input")
            << QStringList{"add", "NOVO", "Nome", "--password-stdin"} << QByteArray() << 1 << "Nenhuma senha";
        // Standard input is a pipe here. Even with a good password waiting in it, the program must
        // not read it unasked, and its message names the option that allows it.
        QTest::newRow("password asked of no terminal")
            << QStringList{"password", "ADMIN"} << good << 1 << "--password-stdin";
        QTest::newRow("password on the command line")
            << QStringList{"password", "ADMIN", "senha-boa-12"} << QByteArray() << 2 << "Uso: appserver operator";
        QTest::newRow("password of nobody")
            << QStringList{"password", "NINGUEM", "--password-stdin"} << good << 1 << "O operador NINGUEM não existe";
        QTest::newRow("branch of 5 characters")
            << QStringList{"link", "ADMIN", "00012"} << QByteArray() << 1 << "de 1 a 4 caracteres";
        // 0002 exists and could be linked, but the unknown 9999 must make the whole call fail
        // without leaving that link.
        QTest::newRow("branch that does not exist")
            << QStringList{"link", "ADMIN", "0002", "9999"} << QByteArray() << 1 << "A filial 9999 não existe";
        QTest::newRow("branch given twice")
            << QStringList{"link", "ADMIN", "0002", "0002"} << QByteArray() << 1 << "mais de uma vez";
        // 0002 is written before 0001 is found linked: the transaction undoes it.
        QTest::newRow("already linked, after a new link")
            << QStringList{"link", "ADMIN", "0002", "0001"} << QByteArray() << 1 << "0001 já está ligada";
        // The reverse case: 0001 is linked and could be removed, yet it must stay because 0002 is
        // not.
        QTest::newRow("unlinking what is not linked")
            << QStringList{"unlink", "ADMIN", "0001", "0002"} << QByteArray() << 1 << "0002 não está ligada";
        QTest::newRow("operator that does not exist")
            << QStringList{"link", "NINGUEM", "0001"} << QByteArray() << 1 << "O operador NINGUEM não existe";
        QTest::newRow("enabling an enabled operator")
            << QStringList{"enable", "ADMIN"} << QByteArray() << 1 << "já está ativo";
        QTest::newRow("no branch") << QStringList{"link", "ADMIN"} << QByteArray() << 2 << "link CÓDIGO FILIAL";
        QTest::newRow("unknown sub-command")
            << QStringList{"remove", "ADMIN"} << QByteArray() << 2 << "Subcomando desconhecido";
        QTest::newRow("unknown option") << QStringList{"list", "--senha"} << QByteArray() << 2
                                        << "Opção desconhecida: --senha";
    }

    void badInputWritesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Taken after init(), so it holds ADMIN, its link and their history lines.
        const QStringList before = snapshot();
        const Run r = admin(arguments, input);
        QCOMPARE(r.exitCode, status);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Errors go to standard error alone; a refused command prints nothing that could be read
        // as a result.
        QVERIFY(r.out.isEmpty());
        // The history table is part of the snapshot, so a refused command must not be logged
        // either.
        QCOMPARE(snapshot(), before);
    }

    void helpNamesTheCommandAndEverySubcommand()
    {
        QFETCH_GLOBAL(bool, onPostgres);
        if (onPostgres)
            QSKIP("the same on either back end");
        QProcess server;
        server.start(APPSERVER_EXE, {"--help"});
        QVERIFY(server.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(server.readAllStandardOutput()).contains("appserver operator --help"));
        const Run help = admin({"--help"});
        QCOMPARE(help.exitCode, 0);
        // The texts are decoded as UTF-8 before the search because CÓDIGO is not plain ASCII.
        for (const char *told : {"add CÓDIGO NOME [--head-office]", "link CÓDIGO", "unlink CÓDIGO", "password CÓDIGO",
                                 "disable CÓDIGO", "enable CÓDIGO", "list", "history", "--password-stdin", "--config",
                                 "--database", "--postgres", "APPSERVER_POSTGRES_PASSWORD"})
            QVERIFY2(help.out.contains(QString::fromUtf8(told)), told);
    }

    void aMissingSqliteFileIsNotCreated()
    {
        QFETCH_GLOBAL(bool, onPostgres);
        if (onPostgres)
            QSKIP("a file of SQLite");
        // Started by hand because admin() would append databaseOptions(), which name the existing
        // file.
        QProcess p;
        p.setProcessEnvironment(environment());
        const QString missing = dir->filePath("outro.sqlite");
        p.start(APPSERVER_EXE, {"operator", "list", "--config", dir->filePath("appserver.ini"), "--database", missing});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(missing + " não existe"));
        // Opening a SQLite database normally creates its file, so the program has to check for it
        // first; a mistyped path must not leave an empty database behind.
        QVERIFY(!QFile::exists(missing));
    }
};

// Supplies a main() with a QCoreApplication, whose event loop qWait() runs while a server starts;
// no display is needed.
QTEST_GUILESS_MAIN(TestOperatorAdmin)
#include "tst_operatoradmin.moc"
