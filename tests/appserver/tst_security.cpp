/*
 * Checks what a server lets through and what it tells the caller and the log, over real
 * connections on the local machine. Each test gets a new server whose log lines are gathered in
 * memory and whose login throttle runs on a clock moved by the test. Most tests then log in and
 * call through RpcClient and compare the failure text, while a few write the database directly to
 * set up a state. One test builds its gRPC request by hand and another passes raw bytes to the
 * call reader. Sessions go by the real clock, not by the one of the throttle.
 */
#include "appserver/Passwords.h"
#include "appserver/Stamps.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/CallDispatch.h"
#include "platform/rpc/RpcClient.h"
#include "platform/rpc/WireError.h"
#include "tests/support/RulesFixture.h"
#include "tests/support/Sql.h"
#include "tests/support/TestCertificates.h"
#include "wire.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <QRegularExpression>
#include <QtTest>
#include <sodium.h>

using namespace rpc;

// The module the calls below are made on. Its name also appears in the expected log lines.
static const QString Module = "QMV31500.rdmAprovCardMatr";

// The server as an attacker or a careless network meets it: the channel, the login, the session
// and what a failure tells the caller and the log.
class TestSecurity : public QObject {
    Q_OBJECT

    std::unique_ptr<TestCertificates> certificates;
    std::unique_ptr<ServerFixture> server;
    const QDate today = QDate::currentDate();
    // Filled from the server's threads through the sink set in init(), so it is read and written
    // under logLock. cleanup() ends the server while both members still exist.
    QStringList logLines;
    QMutex logLock;
    // The throttle's time in milliseconds. It moves only when a test adds to it and is not set
    // back between tests. This does no harm, because a new server has counted no failures yet.
    qint64 nowMs = 1'800'000'000'000;
    // The waits the throttle asked for, noted instead of slept.
    QList<int> pauses;

    // A new client each time, so that one attempt shares no channel object with the next.
    RpcClient plain() { return RpcClient("127.0.0.1", server->port(), ClientSecurity::plainText()); }

    // The failure text of a login; empty when it succeeded.
    QString loginFailure(const QString &op, const QString &password)
    {
        // The token is dropped: a success leaves a session in the database that nobody uses.
        try {
            plain().login(op, password);
            return {};
        } catch (const WireError &e) {
            return e.message();
        }
    }

    QString callFailure(RpcClient &client, const QString &token, const QString &method,
                        const QVector<CallArgument> &args = {})
    {
        // Only a WireError counts as a failure. A refusal that a method returns within its own
        // result gives an empty text here.
        try {
            client.call(token, Module, method, args);
            return {};
        } catch (const WireError &e) {
            return e.message();
        }
    }

    QString log()
    {
        QMutexLocker lock(&logLock);
        return logLines.join('\n');
    }

private slots:
    void initTestCase()
    {
        // Made once for the whole run, since no test changes them. An empty `why` means that they
        // could be made.
        certificates = std::make_unique<TestCertificates>();
        QVERIFY2(certificates->why.isEmpty(), qPrintable(certificates->why));
    }

    void init()
    {
        server = std::make_unique<ServerFixture>();
        fillRules(*server, today);
        logLines.clear();
        pauses.clear();
        // The lock is needed because the lines come from the threads that serve the calls, while
        // the test reads on its own.
        server->instance().log().setSink([this](const QString &line) {
            QMutexLocker lock(&logLock);
            logLines << line;
        });
        appserver::LoginThrottle &throttle = server->sessions().throttle;
        // With this clock and the pause below, a lock of fifteen minutes is tested without waiting
        // for it.
        throttle.clockMs = [this] { return nowMs; };
        throttle.pause = [this](int ms) { pauses << ms; };
    }

    // Ends the server before the members its sink and its clock use.
    void cleanup() { server.reset(); }

    void tlsChannelTrustsOnlyItsCertificateAuthority_data()
    {
        // The names choose a set of certificates. "plain" on either side means a channel without
        // TLS.
        QTest::addColumn<QString>("serverCertificate");
        QTest::addColumn<QString>("clientTrust");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("signed by the trusted CA") << "trusted"
                                                  << "trusted" << true;
        QTest::newRow("signed by another CA") << "stranger"
                                              << "trusted" << false;
        // Here the client does trust the authority that signed the certificate, so the wrong
        // address alone must cause the refusal.
        QTest::newRow("for another address") << "elsewhere"
                                             << "elsewhere" << false;
        QTest::newRow("plain-text client") << "trusted"
                                           << "plain" << false;
        QTest::newRow("TLS client, plain-text server") << "plain"
                                                       << "trusted" << false;
    }

    void tlsChannelTrustsOnlyItsCertificateAuthority()
    {
        QFETCH(QString, serverCertificate);
        QFETCH(QString, clientTrust);
        QFETCH(bool, accepted);
        // Names other than the first two fall to `elsewhere`, so "plain" has to be sorted out
        // before this is called.
        const auto pair = [&](const QString &name) {
            return name == "trusted"    ? certificates->trusted
                   : name == "stranger" ? certificates->stranger
                                        : certificates->elsewhere;
        };
        // The fixture's own server speaks plain text. A certificate needs another instance,
        // started on a port of its own.
        const int port = serverCertificate == "plain" ? server->port()
                                                      : server->startAnotherInstance(pair(serverCertificate).server());
        RpcClient client("127.0.0.1", port,
                         clientTrust == "plain" ? ClientSecurity::plainText() : pair(clientTrust).client(), 5000);
        try {
            const RpcClient::Login login = client.login("MATRIZ", "senha-matriz");
            // Reached only after a login that succeeded, so it fails the rows where the channel
            // should have been refused.
            QVERIFY2(accepted, "a server that should not be trusted answered");
            QCOMPARE(login.operatorName, QString("Ana Matriz"));
            // The session has to work over the secure channel too, not just the login.
            QVERIFY(callFailure(client, login.token, "getGrupoFili").isEmpty());
        } catch (const WireError &e) {
            QVERIFY2(!accepted, qPrintable(e.message()));
            // The message names the address and port tried, so the user can tell which server did
            // not answer.
            QVERIFY2(e.message().contains(QString("127.0.0.1:%1").arg(port)), qPrintable(e.message()));
            // Only a TLS client gets the hint about the secure connection, with the certificate it
            // was told to trust.
            if (clientTrust != "plain")
                QVERIFY2(e.message().contains("conexão segura") && e.message().contains(pair(clientTrust).certificate),
                         qPrintable(e.message()));
        }
    }

    void plainTextOnlyOnLoopback()
    {
        // An empty registry is enough: start() must throw before any module could be asked for.
        rpc::ModuleRegistry modules;
        RpcServer open(modules, server->sessions());
        try {
            open.start("0.0.0.0", 0, ServerSecurity::plainText());
            QFAIL("the server listened in plain text on every address");
        } catch (const WireError &e) {
            QVERIFY2(e.message().contains("0.0.0.0") && e.message().contains("--insecure"), qPrintable(e.message()));
        }
        try {
            // The address is in a range reserved for documentation, so no real machine is meant.
            // The constructor itself must throw, before any login.
            RpcClient("192.0.2.7", 50051, ClientSecurity::plainText());
            QFAIL("a plain-text channel to another machine was opened");
        } catch (const WireError &e) {
            QVERIFY2(e.message().contains("192.0.2.7"), qPrintable(e.message()));
        }
        // Three half-made settings are refused as well: an authority file that does not exist, a
        // client with neither a file nor the wish for plain text, and a server certificate with
        // nothing beside it.
        QVERIFY_THROWS_EXCEPTION(WireError, RpcClient("127.0.0.1", 50051, ClientSecurity{"/nenhum/ca.pem", false}));
        QVERIFY_THROWS_EXCEPTION(WireError, RpcClient("127.0.0.1", 50051, ClientSecurity{}));
        QVERIFY_THROWS_EXCEPTION(
            WireError, open.start("127.0.0.1", 0, ServerSecurity{certificates->trusted.certificate, {}, false}));
    }

    void unknownOperatorIsAWrongPassword()
    {
        const QString unknown = loginFailure("NINGUEM", "senha-matriz");
        // The two texts are compared with each other, because a difference would tell the caller
        // which operator codes exist.
        QCOMPARE(unknown, loginFailure("MATRIZ", "errada"));
        QCOMPARE(unknown, QString("Operador ou senha inválidos."));
    }

    void repeatedFailuresAreSlowedThenRefused()
    {
        const appserver::LoginLimits limits;
        // The failure that reaches the limit still gets the usual text. The refusal begins with
        // the attempt after it.
        for (int i = 0; i < limits.operatorLockAfter; ++i)
            QCOMPARE(loginFailure("MATRIZ", "errada"), QString("Operador ou senha inválidos."));
        // The attempts past the third waited longer each time.
        QCOMPARE(pauses, (QList<int>{1000, 2000}));
        const QString refused = loginFailure("MATRIZ", "senha-matriz"); // the right password, refused too
        QVERIFY2(refused.startsWith("Muitas tentativas") && refused.contains("15 minuto"), qPrintable(refused));
        QVERIFY(!refused.contains("senha-matriz"));
        QVERIFY(loginFailure("OUTRO", "senha-outro").isEmpty()); // other operators log in
        // One millisecond before the end the lock still holds, and one more lifts it: 15 minutes
        // are 900000 ms, so 899999 is refused and 900000 accepted. The refused attempts in between
        // must not have prolonged it.
        nowMs += limits.lockSeconds * 1000LL - 1;
        QVERIFY(loginFailure("MATRIZ", "senha-matriz").startsWith("Muitas tentativas"));
        nowMs += 1;
        QVERIFY(loginFailure("MATRIZ", "senha-matriz").isEmpty());
    }

    void aSuccessForgetsTheFailures()
    {
        const appserver::LoginLimits limits;
        // Four failures in each round make eight, well past the limit of five. The second round
        // can only end in a login if the first success cleared the count.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < limits.operatorLockAfter - 1; ++i)
                QVERIFY(!loginFailure("MATRIZ", "errada").isEmpty());
            QVERIFY(loginFailure("MATRIZ", "senha-matriz").isEmpty());
        }
        pauses.clear();
        QVERIFY(!loginFailure("MATRIZ", "errada").isEmpty());
        // A first failure does not wait. Had the earlier four still counted, this fifth one would
        // have.
        QCOMPARE(pauses, QList<int>()); // counting starts again
    }

    void unknownCodesFromOnePeerAreRefusedTogether()
    {
        const appserver::LoginLimits limits;
        // Each code is new and fails once, so no single code nears its own limit. Only the address
        // they share adds up.
        for (int i = 0; i < limits.peerLockAfter - 1; ++i)
            QCOMPARE(loginFailure(QString("X%1").arg(i), "tentativa"), QString("Operador ou senha inválidos."));
        QVERIFY(loginFailure("MATRIZ", "senha-matriz").isEmpty()); // the count of the address goes on
        // This failure completes the count and is still answered in the usual way. From the next
        // attempt on the address is refused, even with a right password.
        QVERIFY(!loginFailure("NINGUEM", "tentativa").startsWith("Muitas"));
        QVERIFY(loginFailure("OUTRO", "senha-outro").startsWith("Muitas tentativas"));
        // The lock of an address ends after the same time as that of an operator.
        nowMs += limits.lockSeconds * 1000LL;
        QVERIFY(loginFailure("OUTRO", "senha-outro").isEmpty());
    }

    // A password stored at another cost (an older, dearer one here) still logs in, and the
    // login stores it again at the current cost; a wrong password changes nothing.
    void aHashOfAnotherCostLogsInAndIsMadeAgain()
    {
        const QByteArray password = "senha-matriz";
        // The size covers the longest hash text with its closing zero, so the buffer can be read
        // as a C string.
        char dearer[crypto_pwhash_STRBYTES];
        // The costs are stated here instead of taken from the server, to get a valid hash that
        // differs from its current setting. Zero means success.
        QCOMPARE(crypto_pwhash_str_alg(dearer, password.constData(), password.size(),
                                       crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                       crypto_pwhash_ALG_ARGON2ID13),
                 0);
        sql(server->db(), "UPDATE OPERADOR SET DSSENHAHASH = ? WHERE CDOPERADOR = 'MATRIZ'", {QString(dearer)});
        const auto storedHash = [this] {
            SqlRows row(server->db(), "SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = 'MATRIZ'");
            return row.next() ? row.value(0).toString() : QString();
        };
        // Tried before the right password, because only a proven password may be hashed again.
        QVERIFY(!loginFailure("MATRIZ", "errada").isEmpty());
        QCOMPARE(storedHash(), QString(dearer));
        QVERIFY(loginFailure("MATRIZ", "senha-matriz").isEmpty());
        const QString remade = storedHash();
        QVERIFY(remade != QString(dearer));
        QVERIFY2(remade.startsWith("$argon2id$") && !appserver::needsNewHash(remade), qPrintable(remade));
        QVERIFY(loginFailure("MATRIZ", "senha-matriz").isEmpty());
        // A new hash takes a new random salt, so an equal text proves that the second login did
        // not store it again.
        QCOMPARE(storedHash(), remade); // made once
    }

    void logoutEndsOnlyItsSession()
    {
        RpcClient client = plain();
        // Two sessions of one operator at once, to see that ending the first leaves the second
        // alone.
        const QString first = client.login("MATRIZ", "senha-matriz").token;
        const QString second = client.login("MATRIZ", "senha-matriz").token;
        QVERIFY(callFailure(client, first, "getGrupoFili").isEmpty());
        client.logout(first);
        QCOMPARE(callFailure(client, first, "getGrupoFili"),
                 QString("Sessão inválida ou expirada: faça o login novamente."));
        QVERIFY(callFailure(client, second, "getGrupoFili").isEmpty());
        // The session is gone by now, so ending it again is an error and does not pass in silence.
        QVERIFY_THROWS_EXCEPTION(WireError, client.logout(first));
    }

    void anExpiredSessionAsksToLogInAgain()
    {
        RpcClient client = plain();
        const QString token = client.login("MATRIZ", "senha-matriz").token;
        // Moves the end of the only session to one second ago. The time is the real one, since
        // nowMs drives only the throttle.
        sql(server->db(), "UPDATE SESSAO SET DTEXPIRA = ?",
            {appserver::storedStamp(QDateTime::currentDateTime().addSecs(-1))});
        QCOMPARE(callFailure(client, token, "getGrupoFili"),
                 QString("Sessão inválida ou expirada: faça o login novamente."));
    }

    // A session that outlived its operator's disabling (opened while the disabling was being
    // written) is refused at its next call, and the right password tells him why.
    void aDisabledOperatorIsRefusedEverywhere()
    {
        RpcClient client = plain();
        const QString token = client.login("MATRIZ", "senha-matriz").token;
        // Written straight into the table, so the session row stays and the refusal has to come
        // from the operator's state.
        sql(server->db(), "UPDATE OPERADOR SET IDATIVO = 'N' WHERE CDOPERADOR = 'MATRIZ'");
        QCOMPARE(callFailure(client, token, "getGrupoFili"),
                 QString("Sessão inválida ou expirada: faça o login novamente."));
        QCOMPARE(loginFailure("MATRIZ", "senha-matriz"),
                 QString("O operador MATRIZ está desativado. Procure o administrador do sistema."));
        // The reason is told only to someone who has the password. A wrong one gets the usual
        // text, which does not reveal that the operator is disabled.
        QCOMPARE(loginFailure("MATRIZ", "errada"), QString("Operador ou senha inválidos."));
        QVERIFY(loginFailure("OUTRO", "senha-outro").isEmpty());
    }

    // The refusal of a known operator is the one his row stores: written when it starts, obeyed
    // by an instance that never counted his failures, lifted when the row no longer holds it.
    void anOperatorsRefusalIsTheOneHisRowStores()
    {
        const appserver::LoginLimits limits;
        for (int i = 0; i < limits.operatorLockAfter; ++i)
            QVERIFY(!loginFailure("MATRIZ", "errada").isEmpty());
        // The end of the lock by the test's clock. The stored stamp must equal it to the
        // millisecond, which works because that clock stood still during the failures.
        const QDateTime until = QDateTime::fromMSecsSinceEpoch(nowMs + limits.lockSeconds * 1000LL);
        SqlRows q(server->db(), "SELECT DTBLOQUEIO FROM OPERADOR WHERE CDOPERADOR = 'MATRIZ'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), appserver::storedStamp(until));
        // The read is closed before the updates that follow, as an open one can stand in their
        // way.
        q.finish();

        // This instance has counted five failures, yet with the row cleared the right password
        // must enter: the stored stamp decides, not the count in memory.
        sql(server->db(), "UPDATE OPERADOR SET DTBLOQUEIO = NULL");
        QVERIFY(loginFailure("MATRIZ", "senha-matriz").isEmpty());
        // OUTRO has not failed once on this server. Only the stamp in his row can refuse him.
        sql(server->db(), "UPDATE OPERADOR SET DTBLOQUEIO = ? WHERE CDOPERADOR = 'OUTRO'",
            {appserver::storedStamp(until)});
        QVERIFY(loginFailure("OUTRO", "senha-outro").startsWith("Muitas tentativas"));

        // An unknown code has no row: its refusal is kept in memory, and looks the same.
        for (int i = 0; i < limits.operatorLockAfter; ++i)
            QCOMPARE(loginFailure("NINGUEM", "errada"), QString("Operador ou senha inválidos."));
        QVERIFY(loginFailure("NINGUEM", "errada").startsWith("Muitas tentativas"));
    }

    // Failures count for 15 minutes after the last one: the fifth in a row locks the operator
    // when it comes within them, and counts as the first when it comes later.
    void failuresOlderThanTheirTimeAreForgotten_data()
    {
        QTest::addColumn<qint64>("afterMs"); // from the fourth failure to the fifth
        QTest::addColumn<bool>("locked");
        // The limits show 15 minutes, or 900000 ms. The fifth failure still counts at exactly that
        // distance and no longer at 900001.
        const qint64 forget = appserver::LoginLimits().forgetSeconds * 1000LL;
        QTest::newRow("at once") << qint64(0) << true;
        QTest::newRow("fifteen minutes later") << forget << true;
        QTest::newRow("fifteen minutes and a millisecond later") << forget + 1 << false;
    }

    void failuresOlderThanTheirTimeAreForgotten()
    {
        QFETCH(qint64, afterMs);
        QFETCH(bool, locked);
        const appserver::LoginLimits limits;
        // Four failures, one short of the lock, all at the same instant of the test's clock.
        for (int i = 0; i < limits.operatorLockAfter - 1; ++i)
            QVERIFY(!loginFailure("MATRIZ", "errada").isEmpty());
        nowMs += afterMs;
        // Drops the wait of the fourth failure, so that only that of the fifth is looked at.
        pauses.clear();
        // The answer is the same in either case. Whether the operator is now locked shows only in
        // the wait and in the next login.
        QCOMPARE(loginFailure("MATRIZ", "errada"), QString("Operador ou senha inválidos."));
        QCOMPARE(pauses.isEmpty(), !locked); // a forgotten count is not slowed down either
        QCOMPARE(loginFailure("MATRIZ", "senha-matriz").startsWith("Muitas tentativas"), locked);
    }

    // A session lasts 12 hours from its login.
    void aSessionLastsTwelveHours()
    {
        // The server takes its own time somewhere between these two readings, so the stored end
        // must lie between them plus 43200 seconds.
        const QDateTime before = QDateTime::currentDateTime();
        const QString token = plain().login("MATRIZ", "senha-matriz").token;
        const QDateTime after = QDateTime::currentDateTime();
        SqlRows q(server->db(), "SELECT DTEXPIRA FROM SESSAO");
        QVERIFY(q.next());
        const qint64 expires = q.value(0).toLongLong();
        // One login has to make one session, no more.
        QVERIFY(!q.next());
        q.finish();
        QVERIFY2(expires >= appserver::storedStamp(before.addSecs(12 * 3600)) &&
                     expires <= appserver::storedStamp(after.addSecs(12 * 3600)),
                 qPrintable(appserver::wallClock(expires).toString(Qt::ISODateWithMs)));
        RpcClient client = plain();
        QVERIFY(callFailure(client, token, "getGrupoFili").isEmpty());
    }

    // Every call but Login carries "authorization: Bearer <token>", exactly so.
    void onlyTheBearerSchemeCarriesTheSession_data()
    {
        QTest::addColumn<QString>("scheme");  // put before the token
        QTest::addColumn<QString>("refusal"); // empty: accepted
        const QString missing = "Sessão ausente: faça o login.";
        // "Bearer" without its space runs into the token and is no scheme at all. With two spaces
        // the scheme is right but the token begins with a space, so the session is invalid and not
        // missing.
        QTest::newRow("Bearer") << "Bearer "
                                << "";
        QTest::newRow("bearer in lower case") << "bearer " << missing;
        QTest::newRow("Basic") << "Basic " << missing;
        QTest::newRow("no scheme") << "" << missing;
        QTest::newRow("Bearer without its space") << "Bearer" << missing;
        QTest::newRow("Bearer and two spaces") << "Bearer  "
                                               << "Sessão inválida ou expirada: faça o login novamente.";
    }

    void onlyTheBearerSchemeCarriesTheSession()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, refusal);
        const QString token = plain().login("MATRIZ", "senha-matriz").token;
        const auto channel = grpc::CreateChannel(QString("127.0.0.1:%1").arg(server->port()).toStdString(),
                                                 grpc::InsecureChannelCredentials());
        // The generated stub is used directly, so the test can write the header itself.
        const auto stub = wire::AppServer::NewStub(channel);
        grpc::ClientContext context;
        // gRPC wants the keys of its metadata in lower case.
        context.AddMetadata("authorization", (scheme + token).toStdString());
        wire::OpenModuleRequest request;
        request.set_module(Module.toStdString());
        wire::OpenModuleReply reply;
        const grpc::Status status = stub->OpenModule(&context, request, &reply);
        // A call that succeeds has an empty message, so an accepted row compares equal to its
        // empty refusal.
        QCOMPARE(QString::fromStdString(status.error_message()), refusal);
        QCOMPARE(status.ok(), refusal.isEmpty());
    }

    void internalErrorsTellAnIncidentAndLogTheDetails()
    {
        RpcClient client = plain();
        const QString token = client.login("MATRIZ", "senha-matriz").token;
        // Takes the table away after the login, so the method's query fails in the database and
        // not in a check of its own.
        server->db().runScript({"ALTER TABLE GRUPOFILIAL RENAME TO GRUPOFILIAL_FORA"});
        const QString failure = callFailure(client, token, "getGrupoFili");
        // The caller gets only this identifier of sixteen hexadecimal digits. The same digits must
        // be found in the log.
        const QRegularExpression incident("ocorrência ([0-9a-f]{16})");
        const QRegularExpressionMatch m = incident.match(failure);
        QVERIFY2(m.hasMatch() && failure.startsWith("Erro interno do servidor"), qPrintable(failure));
        QVERIFY2(!failure.contains("GRUPOFILIAL", Qt::CaseInsensitive), qPrintable(failure)); // no driver text
        const QString lines = log();
        // The detailed line carries the identifier, the method and the database's text with the
        // table name. The module name is escaped because it contains a dot.
        QVERIFY2(QRegularExpression("<3>[^\\n]* " + m.captured(1) + " ERRO INTERNO em " +
                                    QRegularExpression::escape(Module) + ".getGrupoFili: .*GRUPOFILI")
                     .match(lines)
                     .hasMatch(),
                 qPrintable(lines));
        QVERIFY2(lines.contains(m.captured(1) + " operador=MATRIZ modulo=" + Module + " metodo=getGrupoFili"),
                 qPrintable(lines));
        // The ordinary line of the call carries the same identifier, at the priority of errors.
        // One search thus finds both the call and its cause.
        QVERIFY2(QRegularExpression("<3>[^\\n]* " + m.captured(1) + " operador=MATRIZ [^\\n]*resultado=INTERNAL")
                     .match(lines)
                     .hasMatch(),
                 qPrintable(lines));
    }

    void arraysNestedTooDeepGetTheDepthErrorAtAnyDepth_data()
    {
        QTest::addColumn<int>("arrays");
        QTest::addColumn<bool>("refused");
        // The limit is 8, so 8 lists pass and 9 are the first to be refused. The larger numbers
        // must get the same answer, and 5000 must neither crash the reader nor change the error.
        for (int n : {8, 9, 10, 49, 50, 51, 100, 5000})
            QTest::newRow(qPrintable(QString::number(n))) << n << (n > MaxVariantDepth);
    }

    void arraysNestedTooDeepGetTheDepthErrorAtAnyDepth()
    {
        QFETCH(int, arrays);
        QFETCH(bool, refused);
        // One text wrapped n times: with n = 2 it is a list holding a list holding the text.
        QVariant nested = QString("x");
        for (int i = 0; i < arrays; ++i)
            nested = QVariantList{nested};
        RpcClient client = plain();
        const QString token = client.login("MATRIZ", "senha-matriz").token;
        const QDateTime month(QDate(today.year(), today.month(), 1), QTime(0, 0));
        // The arguments of confirmar in its order. The nested value stands in the sixth place, the
        // first that takes a variant.
        const QVector<CallArgument> args{{wire::ARG_TEXT, ""},
                                         {wire::ARG_TEXT_IN_OUT, "T"},
                                         {wire::ARG_TEXT_IN_OUT, "T"},
                                         {wire::ARG_DATE, month},
                                         {wire::ARG_TEXT, "MATRIZ"},
                                         {wire::ARG_VARIANT, nested},
                                         {wire::ARG_VARIANT, QVariant()},
                                         {wire::ARG_TEXT, "01"},
                                         {wire::ARG_TEXT_IN_OUT, "N"}};
        const QString failure = callFailure(client, token, "confirmar", args);
        if (refused)
            QCOMPARE(failure, QString("As listas da mensagem estão aninhadas em mais de 8 níveis."));
        else
            QVERIFY2(failure.isEmpty(), qPrintable(failure)); // read whole, refused by the method's own check
    }

    void aRequestThatCannotBeReadIsRefusedAsMalformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The sizes are given because one of the rows begins with a zero byte, where a plain C
        // string would end.
        QTest::newRow("truncated length") << QByteArray("\x1a\x05\x12\x03", 4);
        QTest::newRow("tag zero") << QByteArray("\x00\x01", 2);
        QTest::newRow("end group without start") << QByteArray("\x0c", 1);
        QTest::newRow("module not UTF-8") << QByteArray("\x0a\x02\xff\xfe", 4);
    }

    void aRequestThatCannotBeReadIsRefusedAsMalformed()
    {
        QFETCH(QByteArray, bytes);
        callwire::CallRequest request;
        // The reader is called directly, since a normal client would not build such bytes. It must
        // answer with an outcome and not throw.
        const CallOutcome outcome = readCall(bytes.toStdString(), request);
        QCOMPARE(outcome.code, CallOutcome::InvalidArgument);
        QCOMPARE(outcome.message, QString("A mensagem da chamada está malformada."));
    }

    void everyCallLeavesOneLineWithoutArgumentsOrSecrets()
    {
        RpcClient client = plain();
        // Kept as a wrong password that is easy to search for, to show that a failed attempt is
        // not written to the log either.
        QVERIFY(!loginFailure("MATRIZ", "senha-errada-secreta").isEmpty());
        const QString token = client.login("MATRIZ", "senha-matriz").token;
        const QDateTime month(QDate(today.year(), today.month(), 1), QTime(0, 0));
        client.call(token, Module, "getDados",
                    {{wire::ARG_TEXT, ""},
                     {wire::ARG_TEXT_IN_OUT, "_0004_"},
                     {wire::ARG_TEXT_IN_OUT, "T"},
                     {wire::ARG_DATE, month},
                     {wire::ARG_TEXT, "MATRIZ"}});
        // The list of branches is malformed, yet the call itself returns. The refusal is in the
        // result, and the log marks it RECUSADO.
        client.call(token, Module, "getDados",
                    {{wire::ARG_TEXT, ""},
                     {wire::ARG_TEXT_IN_OUT, "_lista-ruim_"},
                     {wire::ARG_TEXT_IN_OUT, "T"},
                     {wire::ARG_DATE, month},
                     {wire::ARG_TEXT, "MATRIZ"}});
        // A token of this form was never given out, so the expected line shows "-" for the
        // operator.
        QVERIFY(!callFailure(client, QString(64, 'f'), "getGrupoFili").isEmpty());
        const QStringList lines = log().split('\n');
        // Two logins and three calls, one line each.
        QCOMPARE(lines.size(), 5);
        // Each after the priority journald files it under: a refusal warns, an answer informs.
        const QString stamp = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z [0-9a-f]{16} ";
        const QString module = QRegularExpression::escape(Module), took = " duracao=[0-9]+\\.[0-9]ms resultado=";
        const QStringList expected{
            "<4>" + stamp + "operador=MATRIZ modulo=- metodo=Login" + took + "UNAUTHENTICATED$",
            "<6>" + stamp + "operador=MATRIZ modulo=- metodo=Login" + took + "OK$",
            "<6>" + stamp + "operador=MATRIZ modulo=" + module + " metodo=getDados" + took + "OK$",
            "<4>" + stamp + "operador=MATRIZ modulo=" + module + " metodo=getDados" + took + "RECUSADO$",
            "<4>" + stamp + "operador=- modulo=" + module + " metodo=getGrupoFili" + took + "UNAUTHENTICATED$"};
        // The calls ran one after the other, so the lines must match in the same order. Both ends
        // of the pattern are fixed, so anything added to a line would fail.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(QRegularExpression("^" + expected[i]).match(lines[i]).hasMatch(), qPrintable(lines[i]));
        // Passwords right and wrong, the session's token and the arguments of both getDados calls:
        // none of them may appear anywhere in the log.
        for (const QString &secret : {QString("senha-errada-secreta"), QString("senha-matriz"), token,
                                      QString("_0004_"), QString("lista-ruim")})
            QVERIFY2(!log().contains(secret), qPrintable(secret));
    }
};

QTEST_GUILESS_MAIN(TestSecurity)
#include "tst_security.moc"
