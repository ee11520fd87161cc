/*
 * Exercises TNetConnection and the typed clients on top of it against servers running inside the
 * test, plus the cost type helpers, the loopback check and the local parameterised query. A
 * connection test first creates a ScriptedHost and fills in its address, token or trust, then
 * starts a server, sets ServerName and opens the connection. BeforeConnect supplies host and port
 * at that moment. A call goes out with its arguments in contract order and comes back as a list of
 * a success flag and a payload; a false flag or a network failure reaches the test as a HostError
 * whose text is compared.
 */
#include "clients/AprovCardMatrClient.h"
#include "clients/Cvr31700.h"
#include "contracts/AprovCardMatrContract.h"
#include "contracts/CustProdContract.h"
#include "host/Consiste.h"
#include "host/HostError.h"
#include "host/Session.h"
#include "host/TADOIBQuery.h"
#include "host/TNetConnection.h"
#include "platform/rpc/RpcClient.h"
#include "tests/support/LocalBranches.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/TestCertificates.h"

#include <QComboBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace host;
using contracts::AprovCardMatrClient;

namespace {

// Gives tests the contract of a method by name, so that they can call TNetConnection::Call
// directly with arguments that the typed client's signatures would not let them pass.
const contracts::MethodContract &approvalMethod(const QString &name)
{
    return contracts::aprovCardMatr::module().method(name);
}

// Builds the success envelope: the flag at index 0, the payload at index 1. The packet has the
// given columns but no rows, which is enough for tests about arguments or timing.
QVariant packetReply(const QVector<ds::FieldDef> &fields)
{
    return QVariantList{true, QVariant::fromValue(ds::DataPacket::fromRows(fields, {}))};
}

} // namespace

class TestNetConnection : public QObject {
    Q_OBJECT

    static void connectTo(TNetConnection &net, int port)
    {
        // The port is captured by value because the handler stays stored in net after this
        // function has returned.
        net.BeforeConnect = [port](TNetConnection &c) {
            c.Host = WebURL();
            c.Port = port;
        };
        net.setConnected(true);
    }

private slots:
    // Follows one connection through open, repeated open, close and a call while closed. The
    // counter stays at 1 after two setConnected(true) calls, so BeforeConnect belongs to a real
    // opening and not to the assignment.
    void connectsThroughBeforeConnectAndChecksTheModule()
    {
        ScriptedHost h;
        h.serverHost = "127.0.0.1";
        ScriptedServer server;
        TNetConnection net;
        net.ServerName = "QMV31500.rdmAprovCardMatr";
        int beforeConnects = 0;
        net.BeforeConnect = [&](TNetConnection &c) {
            ++beforeConnects;
            c.Host = WebURL();
            c.Port = server.port();
        };
        net.setConnected(true);
        net.setConnected(true); // already connected: nothing more
        QVERIFY(net.Connected());
        QCOMPARE(beforeConnects, 1);
        net.setConnected(false);
        QVERIFY(!net.Connected());
        // A call does not reopen a closed connection by itself. It fails with a message that names
        // both the module and the method asked for.
        try {
            AprovCardMatrClient(net).getGrupoFili();
            QFAIL("a closed connection called the server");
        } catch (const HostError &e) {
            QCOMPARE(
                e.message(),
                QString(
                    "A conexão com o servidor QMV31500.rdmAprovCardMatr não está aberta (chamada de getGrupoFili)."));
        }

        // The server answers on this port but does not publish the cost module, so opening must
        // check the module as well as reach the socket. Connected() has to be false after the
        // failure, leaving nothing half open.
        TNetConnection other;
        other.ServerName = "HZT64218.rdmCustProd";
        try {
            connectTo(other, server.port());
            QFAIL("connected to a module the server does not publish");
        } catch (const HostError &e) {
            QVERIFY(e.message().contains("HZT64218.rdmCustProd"));
        }
        QVERIFY(!other.Connected());
    }

    // Nothing is expected to listen on port 1 of the loopback address. The text is compared whole
    // because the user needs the module, the host and the port to find the cause.
    void unreachableServerSaysWhere()
    {
        ScriptedHost h;
        h.serverHost = "127.0.0.1";
        TNetConnection net;
        net.ServerName = "QMV31500.rdmAprovCardMatr";
        // Bounds the wait on a system where the attempt hangs instead of being refused at once.
        net.TimeoutMs = 3000;
        try {
            connectTo(net, 1);
            QFAIL("connected to nothing");
        } catch (const HostError &e) {
            QCOMPARE(e.message(), QString("O servidor QMV31500.rdmAprovCardMatr em 127.0.0.1:1 não está acessível."));
        }
    }

    // Two instances on one database, the host's list naming both. A call whose instance cannot be
    // reached goes once to the next one, with the same session, and the connections stay there;
    // a refusal by the server is the server's answer and goes nowhere else.
    void aCallThatCannotReachItsInstanceGoesOnceToTheNext_data()
    {
        QTest::addColumn<bool>("firstDown");
        QTest::addColumn<bool>("secondDown");
        QTest::addColumn<bool>("loggedOut");
        QTest::addColumn<QString>("failure"); // empty: the call succeeds
        QTest::addColumn<int>("servedBy");    // the instance of the host's current address after the call
        QTest::newRow("both up") << false << false << false << "" << 0;
        QTest::newRow("the first down: the second answers") << true << false << false << "" << 1;
        // The call leaves the first instance, fails at the second and stops there. The current
        // address is therefore index 1 although that instance served nothing.
        QTest::newRow("both down: the second's failure") << true << true << false << "não está acessível" << 1;
        QTest::newRow("a refusal is not sent again") << false << false << true << "Sessão inválida" << 0;
    }

    void aCallThatCannotReachItsInstanceGoesOnceToTheNext()
    {
        QFETCH(bool, firstDown);
        QFETCH(bool, secondDown);
        QFETCH(bool, loggedOut);
        QFETCH(QString, failure);
        QFETCH(int, servedBy);
        ServerFixture server;
        server.addOperator("MATRIZ", "Ana Matriz", true, "senha-matriz");
        const QVector<rpc::ServerAddress> addresses{{"127.0.0.1", server.port()},
                                                    {"127.0.0.1", server.startAnotherInstance()}};
        QStringList moves;
        ScriptedHost h;
        // The callback records each change of address as "from > to", so the test can check the
        // direction of a move as well as how many there were.
        h.servers = std::make_shared<rpc::ServerAddresses>(
            addresses, [&](const rpc::ServerAddress &from, const rpc::ServerAddress &to, const QString &) {
                moves << from.text() + " > " + to.text();
            });
        rpc::RpcClient login("127.0.0.1", server.port(), rpc::ClientSecurity::plainText());
        // The session is opened at the first instance only. In the row where that one is down, the
        // second has to accept the same token.
        h.token = login.login("MATRIZ", "senha-matriz").token;
        TNetConnection net;
        net.ServerName = "QMV31500.rdmAprovCardMatr";
        connectTo(net, addresses[0].port);
        // The logout and the shutdowns come after connectTo on purpose: the failure must meet a
        // call on a connection that is already open, not the opening itself.
        if (loggedOut)
            login.logout(h.token);
        if (firstDown)
            server.instance(0).shutdown();
        if (secondDown)
            server.instance(1).shutdown();
        // Turns the outcome into text, empty for success and the error message otherwise, so that
        // one comparison serves the rows that succeed and the rows that fail.
        const auto groups = [&] {
            try {
                AprovCardMatrClient(net).getGrupoFili();
                return QString();
            } catch (const HostError &e) {
                return e.message();
            }
        };
        const QString first = groups();
        QVERIFY2(failure.isEmpty() ? first.isEmpty() : first.contains(failure), qPrintable(first));
        // Applies to the row with both instances down: the message has to name the second address,
        // the last one tried, and not the first.
        if (!failure.isEmpty() && servedBy == 1)
            QVERIFY2(first.contains(addresses[1].text()), qPrintable(first));
        // With two addresses, servedBy is also the number of moves: 0 means an empty record, 1
        // means exactly one entry from the first address to the second.
        QCOMPARE(moves, servedBy ? QStringList{addresses[0].text() + " > " + addresses[1].text()} : QStringList());
        QCOMPARE(h.servers->current(), addresses[servedBy]);
        if (failure.isEmpty()) { // the connection stays where it moved: the next call moves no more
            QCOMPARE(groups(), QString());
            QCOMPARE(moves.size(), servedBy);
        }
    }

    // The connection is opened to an instance that the host's list does not hold. When that
    // instance goes down the call must fail, even though a listed one is running, and the list's
    // current address must not change.
    void anAddressOutsideTheHostsListMovesNowhere()
    {
        ServerFixture server;
        server.addOperator("MATRIZ", "Ana Matriz", true, "senha-matriz");
        const int other = server.startAnotherInstance();
        ScriptedHost h;
        h.servers =
            std::make_shared<rpc::ServerAddresses>(QVector<rpc::ServerAddress>{{"127.0.0.1", other}, {"127.0.0.1", 1}});
        // The token comes from the instance that stays up, so a call moved there by mistake would
        // succeed and make the test fail.
        h.token =
            rpc::RpcClient("127.0.0.1", other, rpc::ClientSecurity::plainText()).login("MATRIZ", "senha-matriz").token;
        TNetConnection net;
        net.ServerName = "QMV31500.rdmAprovCardMatr";
        connectTo(net, server.port());
        server.instance(0).shutdown();
        QVERIFY_THROWS_EXCEPTION(HostError, AprovCardMatrClient(net).getGrupoFili());
        QCOMPARE(h.servers->current(), (rpc::ServerAddress{"127.0.0.1", other}));
    }

    // Accepted are the whole 127.x.x.x block, the name localhost in any letter case and the IPv6
    // form with or without brackets. The wildcard addresses are not loopback, since a server bound
    // to them listens on the other interfaces too.
    void loopbackAddresses_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.255.0.9") << "127.255.0.9" << true;
        QTest::newRow("localhost") << "LocalHost" << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("[::1]") << "[::1]" << true;
        QTest::newRow("all addresses") << "0.0.0.0" << false;
        QTest::newRow("[::]") << "[::]" << false;
        QTest::newRow("private") << "10.0.0.1" << false;
        // Guards against testing only the beginning of the text: this is an ordinary domain name
        // that can resolve to any machine.
        QTest::newRow("name that starts like it") << "127.0.0.1.example.com" << false;
        QTest::newRow("octet too large") << "127.0.0.256" << false;
        QTest::newRow("three octets") << "127.0.1" << false;
        QTest::newRow("empty") << "" << false;
    }

    void loopbackAddresses()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(rpc::isLoopbackHost(host), loopback);
    }

    void verifiesTheServerWithTheHostsCaFile()
    {
        const TestCertificates certificates;
        // When the certificates could not be made, the test stops here with the reason instead of
        // failing later with an unrelated connection error.
        QVERIFY2(certificates.why.isEmpty(), qPrintable(certificates.why));
        ServerFixture server;
        server.addOperator("MATRIZ", "Ana Matriz", true, "senha-matriz");
        // Only this second instance uses the certificate, and its port is the one used below; the
        // fixture's first instance plays no part.
        const int port = server.startAnotherInstance(certificates.trusted.server());
        ScriptedHost h;
        h.serverHost = "127.0.0.1";
        h.trust = {certificates.trusted.certificate, false};
        h.token =
            rpc::RpcClient("127.0.0.1", port, certificates.trusted.client()).login("MATRIZ", "senha-matriz").token;
        TNetConnection trusted;
        trusted.ServerName = "QMV31500.rdmAprovCardMatr";
        connectTo(trusted, port);
        QVERIFY(trusted.Connected());

        // The host's trust is replaced before a new connection is created. The server is the same
        // one that was just accepted, so the CA file alone makes the difference.
        h.trust = {certificates.stranger.certificate, false};
        TNetConnection refused;
        refused.ServerName = "QMV31500.rdmAprovCardMatr";
        try {
            connectTo(refused, port);
            QFAIL("connected to a server the CA file does not trust");
        } catch (const HostError &e) {
            // The message must include the path of the CA file in use, which is what an
            // administrator has to correct.
            QVERIFY2(e.message().contains("conexão segura") && e.message().contains(certificates.stranger.certificate),
                     qPrintable(e.message()));
        }
        QVERIFY(!refused.Connected());
    }

    // Makes three calls that share the variables branches and services, then looks at what the
    // server received. Three malformed calls follow, which must fail before anything is sent.
    void argumentsTravelInOrderWithTheirKinds()
    {
        ScriptedHost h;
        h.serverHost = "127.0.0.1";
        ScriptedServer server;
        server.answer = [](const QString &method, QVector<QVariant> &args) -> QVariant {
            using namespace contracts::aprovCardMatr;
            if (method == "getMesCardapio") {
                args[1] = "_0001_0002_"; // the server narrows the branch list
                return packetReply(monthFields());
            }
            // The payload of getDados is itself a list of two packets. packetReply adds an
            // envelope to each, so index 1 takes the bare packet out again before both go into a
            // single envelope.
            if (method == "getDados")
                return QVariantList{true, QVariantList{packetReply(observationFields()).toList()[1],
                                                       packetReply(gridFields()).toList()[1]}};
            return QVariantList{true, QVariant()};
        };
        TNetConnection net;
        net.ServerName = "QMV31500.rdmAprovCardMatr";
        connectTo(net, server.port());
        QString branches = "T", services = "T";
        const QDateTime month(QDate(2024, 3, 1), QTime(0, 0));
        AprovCardMatrClient client(net);
        client.getMesCardapio("", branches, "MATRIZ", services);
        QCOMPARE(branches, QString("_0001_0002_"));
        client.getDados("", branches, services, month, "MATRIZ");
        QString flag = "S";
        QCOMPARE(client.confirmar("", branches, services, month, "MATRIZ", QVariant(), QVariant(), "02", flag),
                 QVariant());
        const auto calls = server.calls();
        QCOMPARE(calls.size(), 3);
        // The record holds the arguments from before the scripted answer ran, so index 1 is still
        // "T" although the answer replaced it with "_0001_0002_".
        QCOMPARE(calls[0].arguments, (QVector<QVariant>{"", "T", "MATRIZ", "T"})); // as received
        QCOMPARE(calls[1].arguments[1], QVariant("_0001_0002_")); // the next call sends the rewritten list
        QCOMPARE(calls[1].arguments[3], QVariant(month));
        // An empty value keeps its place in the list. If it were dropped, "02" would no longer be
        // at index 7.
        QCOMPARE(calls[2].arguments[5], QVariant());
        QCOMPARE(calls[2].arguments[7], QVariant("02"));
        // A call of another shape than the contract's is refused before anything is sent.
        try {
            net.Call(approvalMethod("getDados"), {NetArg::text(""), NetArg::text("T")});
            QFAIL("a call of another shape was sent");
        } catch (const contracts::ContractError &e) {
            QCOMPARE(e.message(), QString("getDados recebe 5 argumentos, não 2."));
        }
        try {
            QString list = "T";
            // The third parameter of getServico is plain text in the contract, while an in-out
            // argument is given. The message counts from 1, so index 2 is reported as argument 3.
            net.Call(approvalMethod("getServico"), {NetArg::text(""), NetArg::inOut(list), NetArg::inOut(list)});
            QFAIL("an argument of another kind was sent");
        } catch (const contracts::ContractError &e) {
            QCOMPARE(e.message(),
                     QString("O argumento 3 (operador) de getServico deve ser texto, não texto de entrada e saída."));
        }
        try {
            // The contract itself is valid, but it belongs to another module than the connection's
            // ServerName, and that is checked as well.
            net.Call(contracts::custProd::module().method("getTiposCusto"), {});
            QFAIL("a method of another module was sent");
        } catch (const contracts::ContractError &e) {
            QCOMPARE(e.message(), QString("O método getTiposCusto é do módulo HZT64218.rdmCustProd, não de "
                                          "QMV31500.rdmAprovCardMatr."));
        }
        // Still the three calls from above, which shows that none of the refused ones reached the
        // server.
        QCOMPARE(server.calls().size(), 3);
    }

    // In-out values are written back before the success flag is checked. The variable goes from
    // "_0009_" to "_0003_" although the call throws, so a caller cannot count on its old value
    // after a HostError.
    void inOutValuesStayWhenTheCheckRefusesTheReply()
    {
        ScriptedHost h;
        h.serverHost = "127.0.0.1";
        ScriptedServer server;
        server.answer = [](const QString &, QVector<QVariant> &args) -> QVariant {
            args[1] = "_0003_";
            return QVariantList{false, "Filial 0009 não pertence ao operador."};
        };
        TNetConnection net;
        net.ServerName = "QMV31500.rdmAprovCardMatr";
        connectTo(net, server.port());
        QString branches = "_0009_";
        try {
            AprovCardMatrClient(net).getServico("", branches, "MATRIZ");
            QFAIL("a failed reply was accepted");
        } catch (const HostError &e) {
            QCOMPARE(e.message(), QString("Filial 0009 não pertence ao operador."));
        }
        QCOMPARE(branches, QString("_0003_"));
    }

    void checkResultServ_data()
    {
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << QVariant(QVariantList{true, 42}) << "";
        QTest::newRow("server error") << QVariant(QVariantList{false, "DATA_EXPIRADA"}) << "DATA_EXPIRADA";
        QTest::newRow("no envelope") << QVariant(true) << "O servidor enviou uma resposta em formato inesperado.";
        QTest::newRow("short envelope") << QVariant(QVariantList{true})
                                        << "O servidor enviou uma resposta em formato inesperado.";
    }
    void checkResultServ()
    {
        QFETCH(QVariant, reply);
        QFETCH(QString, error);
        // The row's error text decides which way is right: a reply that passes needs an empty
        // text, and one that throws needs exactly that text.
        try {
            const QVariant payload = CheckResultServ(reply, true, 0);
            QVERIFY(error.isEmpty());
            QCOMPARE(payload, QVariant(42));
        } catch (const HostError &e) {
            QCOMPARE(e.message(), error);
        }
    }

    // The answer takes 600 ms while a 20 ms timer runs. About 30 ticks are possible in that time;
    // asking for 5 leaves room for a slow machine and still fails if the wait blocks the event
    // loop.
    void aCallKeepsTheUserInterfacePaintingAndTimesOutClearly()
    {
        ScriptedHost h;
        h.serverHost = "127.0.0.1";
        ScriptedServer server;
        server.answer = [](const QString &, QVector<QVariant> &) -> QVariant {
            QThread::msleep(600);
            return packetReply(contracts::aprovCardMatr::groupFields());
        };
        TNetConnection net;
        net.ServerName = "QMV31500.rdmAprovCardMatr";
        connectTo(net, server.port());
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        AprovCardMatrClient(net).getGrupoFili();
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks))); // the event loop ran during the call
        // The connection is closed and opened again so that the new limit is in force from its
        // opening. The answer's 600 ms are three times the 200 ms allowed.
        net.TimeoutMs = 200;
        net.setConnected(false);
        connectTo(net, server.port());
        try {
            AprovCardMatrClient(net).getGrupoFili();
            QFAIL("a call past its time was answered");
        } catch (const HostError &e) {
            QVERIFY2(e.message().contains("não respondeu") && e.message().contains(QString::number(server.port())),
                     qPrintable(e.message()));
        }
    }

    void costTypes()
    {
        ScriptedHost h;
        h.serverHost = "127.0.0.1";
        ScriptedServer server(contracts::custProd::module());
        server.answer = [](const QString &, QVector<QVariant> &) -> QVariant {
            const QVector<QVector<QVariant>> rows{
                {"01", "Custo Padrão"}, {"02", "Custo Contratual"}, {"10", "Custo Orçado"}};
            return QVariantList{
                true, QVariant::fromValue(ds::DataPacket::fromRows(
                          {ds::FieldDef::text("CDTIPOCUSTO", 2), ds::FieldDef::text("NMTIPOCUSTO", 40)}, rows))};
        };
        TNetConnection net;
        net.ServerName = "HZT64218.rdmCustProd";
        connectTo(net, server.port());
        QComboBox combo;
        // The helper fills the global dtmCustProd as well as returning the items, each made of
        // code, " - " and name in the order of the server's rows.
        combo.addItems(ListaTipoCusto(net, dtmCustProd));
        QVERIFY(dtmCustProd);
        QCOMPARE(combo.itemText(1), QString("02 - Custo Contratual"));
        PreencheCombo(&combo, "10", "");
        QCOMPARE(combo.currentText(), QString("10 - Custo Orçado"));
        // The code is looked for first and the name is the fallback: "99" matches no item, so
        // "Custo Padrão" selects index 0. With both empty, as in the next call, the combo shows
        // nothing.
        PreencheCombo(&combo, "99", "Custo Padrão");
        QCOMPARE(combo.currentIndex(), 0);
        PreencheCombo(&combo, "", "");
        QCOMPARE(combo.currentText(), QString());
        // Translates a position in the list into the numeric code: position 2 holds "10", hence 10
        // and not 2. No selection, -1, gives 0.
        QCOMPARE(NumeroTipoCusto(2), 10);
        QCOMPARE(NumeroTipoCusto(-1), 0);
        // The object behind the global is released here, and the pointer is cleared so that it
        // does not dangle.
        delete dtmCustProd;
        dtmCustProd = nullptr;
    }

    void localQueryBindsItsParameters()
    {
        QTemporaryDir dir;
        openLocalBranches(dir.filePath("local.sqlite"));
        TADOIBQuery qry("qryFilial");
        qry.Query.setFieldDefs({ds::FieldDef::text("CDFILIAL", 4), ds::FieldDef::text("NMFILIAL", 30)});
        qry.SQL = QStringList{"SELECT   FO.CDFILIAL, F.NMFILIAL", "FROM     FILIAL F, FILIOPER FO",
                              "WHERE    FO.CDOPERADOR = :P_CDOPERADOR AND", "         FO.CDFILIAL   = F.CDFILIAL",
                              "ORDER BY FO.CDFILIAL "};
        // Pasted into the SQL text, this value would close the quote and make the condition true
        // for any row. Bound as a parameter, it is compared as one long operator code that no row
        // has.
        qry.ParamByName("P_CDOPERADOR") = "MATRIZ' OR '1'='1";
        qry.Open();
        QVERIFY(qry.Query.IsEmpty()); // a value is a value, never SQL
        qry.ParamByName("P_CDOPERADOR") = "MATRIZ";
        // Opening again runs the statement with the new value; no close is needed in between.
        qry.Open();
        QStringList codes;
        for (; !qry.Eof(); qry.Next())
            codes << qry.Query.FieldByName("CDFILIAL").AsString();
        QCOMPARE(codes, QStringList({"0001", "0003"}));
        QSqlDatabase::removeDatabase(LocalDatabaseConnection);
    }
};

QTEST_MAIN(TestNetConnection)
#include "tst_netconnection.moc"
