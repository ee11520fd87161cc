/*
 * Runs the approval module's server against a real database and checks, through RPC clients, what
 * it answers and what it writes. A typical test logs a Peer in, fetches the grid with getDados,
 * marks rows in that packet and sends it back to confirmar or cancelar, then compares the reply
 * with the CARDAPIO and OBSMES tables read directly by SQL. Each test gets a new server with the
 * same filled rules and a pinned clock, so no test may rely on rows another one wrote. The tests
 * run once per back end row, and the PostgreSQL cluster outlives the servers built on it.
 */
#include "platform/rpc/WireError.h"
#include "tests/appserver/Peer.h"
#include "tests/support/BackEnds.h"
#include "tests/support/RulesFixture.h"
#include "tests/support/Sql.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace rpc;

class TestAppServer : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    std::unique_ptr<ServerFixture> server;
    // Taken once when the test object is built, so the filled rules, the request dates and the
    // expected stamps agree in all tests.
    const QDate today = QDate::currentDate();
    // An odd, fixed time of day: a stamp equal to it can only have come through the server's
    // replaceable clock, not from the machine's or the caller's.
    const QDateTime clock = QDateTime(QDate::currentDate(), QTime(11, 22, 33));

    // The grid packet, second item of the getDados payload; the first is the observation packet. A
    // refusal ends the whole run, since Peer::payload calls qFatal, so tests that expect a refusal
    // must use failure() instead.
    ds::DataPacket grid(Peer &p, const QString &branches = "T", const QString &services = "T")
    {
        return p.payload("getDados", {text(""), inOut(branches), inOut(services), date(today), text(p.op)})
            .toList()[1]
            .value<ds::DataPacket>();
    }

    // The nine arguments of confirmar, in contract order, for the whole grid ("T" for branches and
    // services). cancelar takes the same list without the last two, which is why its callers cut
    // it with mid(0, 7). The flag is argument index 8, and comes back under that index among the
    // in-out values.
    QVector<CallArgument> confirmArgs(Peer &p, const QVariant &obs, const QVariant &gridPacket,
                                      const QString &flag = "N")
    {
        return {text(""),     inOut("T"),          inOut("T"), date(today), text(p.op),
                variant(obs), variant(gridPacket), text("02"), inOut(flag)};
    }

    // A single number read so that no statement stays open (an open one would pin an old snapshot).
    int count(const QString &sql)
    {
        SqlRows q(server->db(), sql);
        // -1 stands for a query that gave no row, so it can't be taken for a count of zero.
        const int n = q.next() ? q.value(0).toInt() : -1;
        q.finish();
        return n;
    }

    // Every menu's approval as stored, keyed "branch/service", for example "0001/00001". The value
    // is the ISO stamp followed by a space and the operator, or an empty text where neither is
    // stored. Reading the table directly keeps the checks independent of what the server replies.
    QMap<QString, QString> stamps()
    {
        QMap<QString, QString> out;
        SqlRows q(server->db(), "SELECT CDFILIAL, CDSERVFILI, DTAPROCARDMATR, CDOPERAPROCARDMATR FROM CARDAPIO");
        while (q.next())
            out[q.value(0).toString() + "/" + q.value(1).toString()] =
                isoOf(q.value(2)) + (q.value(3).toString().isEmpty() ? QString() : " " + q.value(3).toString());
        return out;
    }

private slots:
    // Global data: Qt Test repeats every test below for each back end row added here.
    void initTestCase_data() { addBackEndRows(); }

    // Called before every test and every data row. The clock is replaced and the rules are filled
    // before any client connects, so no call sees a half-prepared server. An exception during the
    // setup becomes a failure carrying its text.
    void init()
    {
        SKIP_UNLESS_ROW_BACK_END_RUNS(postgres);
        try {
            server = std::make_unique<ServerFixture>(rowDatabaseUrl(postgres));
            server->approval().now = [this] { return clock; };
            fillRules(*server, today);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }

    // Only the server goes; the cluster stays for the next test.
    void cleanup() { server.reset(); }

    void loginAndTokens()
    {
        RpcClient client("127.0.0.1", server->port(), ClientSecurity::plainText());
        try {
            client.login("MATRIZ", "errada");
            QFAIL("a wrong password logged in");
        } catch (const WireError &e) {
            QCOMPARE(e.message(), QString("Operador ou senha inválidos."));
        }
        QVERIFY_THROWS_EXCEPTION(WireError, client.login("NINGUEM", "senha-matriz"));
        // Gives the error text of a call made with the token, or an empty text when it is
        // accepted. getGrupoFili takes no arguments, so the token is the one thing that can be
        // refused.
        const auto refused = [&](const QString &token) {
            try {
                client.call(token, Module, "getGrupoFili", {});
            } catch (const WireError &e) {
                return e.message();
            }
            return QString();
        };
        // Three different ways to be without a session: no token, one of the right length that no
        // login issued, and one that isn't hexadecimal. The last two must get the same answer.
        QVERIFY(refused("").contains("Sessão ausente"));
        QVERIFY(refused(QString(64, 'f')).contains("Sessão inválida"));
        QVERIFY(refused("nem-hex").contains("Sessão inválida"));
        const RpcClient::Login login = client.login("MATRIZ", "senha-matriz");
        QCOMPARE(login.operatorName, QString("Ana Matriz"));
        QCOMPARE(login.token.size(), 64);
        QVERIFY(refused(login.token).isEmpty());
        SqlRows stored(server->db(), "SELECT DSTOKENHASH FROM SESSAO");
        QVERIFY(stored.next());
        QVERIFY(stored.value(0).toString() != login.token); // only its hash is kept
        SqlRows hash(server->db(), "SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = 'MATRIZ'");
        QVERIFY(hash.next());
        // The prefix of an encoded Argon2id hash, which shows that the password column holds
        // neither the plain password nor another scheme's digest.
        QVERIFY(hash.value(0).toString().startsWith("$argon2id$"));
        hash.finish();
        stored.finish();
    }

    void modulesMethodsAndArgumentKinds()
    {
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        QVERIFY_THROWS_EXCEPTION(WireError, p.client.openModule(p.token, "XYZ.rdmNada"));
        p.client.openModule(p.token, Module);
        p.client.openModule(p.token, "HZT64218.rdmCustProd");
        try {
            p.call("naoExiste", {});
            QFAIL("an unknown method answered");
        } catch (const WireError &e) {
            QVERIFY(e.message().contains("naoExiste"));
        }
        try { // the operator in the second place, as getServico has it, is refused for getMesCardapio
            // Four arguments, as the contract wants, so the count passes and the kind is what gets
            // refused. The message counts from one: index 1 is "argumento 2".
            p.call("getMesCardapio", {text(""), text("MATRIZ"), inOut("T"), inOut("T")});
            QFAIL("wrong argument kinds were accepted");
        } catch (const WireError &e) {
            QCOMPARE(
                e.message(),
                QString("O argumento 2 (listaFili) de getMesCardapio deve ser texto de entrada e saída, não texto."));
        }
        try {
            // Both arguments sent are of the right kind, leaving the count of 2 against 5 as the
            // only reason to refuse.
            p.call("getDados", {text(""), inOut("T")});
            QFAIL("a short call was accepted");
        } catch (const WireError &e) {
            QCOMPARE(e.message(), QString("getDados recebe 5 argumentos, não 2."));
        }
    }

    void operatorsAreTheSessionsAndAccessIsChecked()
    {
        Peer matriz(server->port(), "MATRIZ", "senha-matriz");
        Peer semAcesso(server->port(), "SEMACESSO", "senha-sem");
        QCOMPARE(matriz.call("verificaAcessoOper", {text("MATRIZ")}).result, QVariant(true));
        QCOMPARE(semAcesso.call("verificaAcessoOper", {text("SEMACESSO")}).result, QVariant(false));
        // verificaAcessoOper answers with a bare boolean, without an envelope, so its refusal
        // arrives as a WireError. getDados below is enveloped, and its refusal is read from the
        // reply by failure().
        QVERIFY_THROWS_EXCEPTION(WireError, semAcesso.call("verificaAcessoOper", {text("MATRIZ")}));
        QVERIFY(matriz.failure("getDados", {text(""), inOut("T"), inOut("T"), date(today), text("OUTRO")})
                    .contains("não é o operador da sessão"));
        // An operator without the permission can still read the grid; only confirming and
        // cancelling are refused. The row marked is one MATRIZ can approve, so the refusal is not
        // due to the menu's own rules.
        const QVariant packet = marked(grid(semAcesso), {"0001/00001"});
        QVERIFY(
            semAcesso.failure("confirmar", confirmArgs(semAcesso, QVariant(), packet)).contains("não tem permissão"));
        QVERIFY(semAcesso.failure("cancelar", confirmArgs(semAcesso, QVariant(), packet).mid(0, 7))
                    .contains("não tem permissão"));
        QCOMPARE(stamps()["0001/00001"], QString());
    }

    // A selection is either "T" for all, or codes each closed by an underscore with one more in
    // front: "_0002_0004_" is branches 0002 and 0004.
    void selectionTexts_data()
    {
        QTest::addColumn<QString>("branches");
        QTest::addColumn<QString>("expected"); // rows returned, or "error"
        QTest::newRow("all") << "T"
                             << "0001/00001 0001/00002 0002/00001 0003/00001 0004/00001 0004/00002";
        QTest::newRow("one branch") << "_0001_"
                                    << "0001/00001 0001/00002";
        QTest::newRow("dialog list") << "_0002_0004_"
                                     << "0002/00001 0004/00001 0004/00002";
        // Each entry breaks the form in one way: nothing between the underscores, one missing at
        // either end, an empty code in the middle, a code of five characters, a lowercase "t", or
        // characters that no code has. All must be refused outright rather than read as an empty
        // or partial selection.
        for (const char *bad :
             {"", "_", "__", "0001", "_0001", "0001_", "_0001__0002_", "_00011_", "_00'1_", "t", "_0001_ OR 1=1"})
            QTest::newRow(qPrintable(QString("malformed '%1'").arg(bad))) << QString(bad) << "error";
    }

    void selectionTexts()
    {
        QFETCH(QString, branches);
        QFETCH(QString, expected);
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        const QVector<CallArgument> args{text(""), inOut(branches), inOut("T"), date(today), text("MATRIZ")};
        if (expected == "error") {
            QVERIFY(p.failure("getDados", args).startsWith("Lista de filiais inválida"));
            return;
        }
        ds::ClientDataSet set;
        set.setData(p.payload("getDados", args).toList()[1].value<ds::DataPacket>());
        QStringList rows;
        // The keys are joined in the order received, so the comparison checks the grid's sort
        // order along with its rows.
        for (set.First(); !set.Eof(); set.Next())
            rows << set.FieldByName("CDFILIAL").AsString() + "/" + set.FieldByName("CDSERVFILI").AsString();
        QCOMPARE(rows.join(' '), expected);
    }

    void readsFollowGroupsBranchesAndServices()
    {
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        ds::ClientDataSet set;
        set.setData(p.payload("getGrupoFili", {}).value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 2);
        set.setData(p.payload("getFiliaisdoGrupo", {text("0000000001"), text("MATRIZ")}).value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 2);
        QCOMPARE(set.FieldByName("IDMARCADO").AsString(), QString("N"));
        const CallResult services = p.call("getServico", {text("0000000002"), inOut("T"), text("MATRIZ")});
        set.setData(services.result.toList()[1].value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 3);
        // CDCHAVE is the four-character branch followed by the five-character service: "0003" and
        // "00001".
        QCOMPARE(set.FieldByName("CDCHAVE").AsString(), QString("000300001"));
        // In-out arguments come back as pairs of zero-based index and value; the service call has
        // just one, at index 1.
        QCOMPARE(services.inOut, (QVector<QPair<int, QString>>{{1, "T"}}));
        // Here a service is chosen by its nine-character key, branch included: "_000100001_" is
        // service 00001 of branch 0001.
        set.setData(p.payload("getMesCardapio", {text(""), inOut("_0001_"), text("MATRIZ"), inOut("_000100001_")})
                        .value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 1);
        QCOMPARE(set.FieldByName("DTORDENA").AsDateTime().date(), QDate(today.year(), today.month(), 1));
        const QVariantList params = p.payload("getParametros", {text("0002"), text("pt_BR")}).toList();
        set.setData(params[0].value<ds::DataPacket>());
        QCOMPARE(set.FieldByName("CDTIPOCUSTO").AsString(), QString("02"));
        QCOMPARE(params[1].toString(), QString("Custo Contratual"));
        // An unknown branch is not a failure of the call: the envelope still says success, as
        // payload() demands, but it holds a text instead of the array.
        QCOMPARE(p.payload("getParametros", {text("9999"), text("pt_BR")}).metaType().id(), QMetaType::QString);
        // The same restriction that makes confirmar leave 0002/00001 out further down; 0001/00001
        // has none and can be approved.
        QCOMPARE(p.payload("GetRestricoes", {inOut("0002"), inOut("00001"), date(today)}), QVariant(true));
        QCOMPARE(p.payload("GetRestricoes", {inOut("0001"), inOut("00001"), date(today)}), QVariant(false));
        // Goes through the client directly because Peer::call is tied to the approval module. Item
        // 1 skips the envelope's success flag.
        const QVariant costs = p.client.call(p.token, "HZT64218.rdmCustProd", "getTiposCusto", {}).result.toList()[1];
        set.setData(costs.value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 2);
    }

    // Marks five of the six menus, one for each rule that decides an approval, and expects a stamp
    // change in just one. The others are left as they were without failing the call.
    void confirmApprovesExactlyWhatTheRulesAllow()
    {
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        // "FORJADO" and a stamp of 2001 are written into every marked row. Neither may reach the
        // table: operator and time must come from the session and the server.
        const QVariant packet =
            marked(grid(p), {"0001/00001", "0001/00002", "0002/00001", "0003/00001", "0004/00001"}, "FORJADO");
        const CallResult reply = p.call("confirmar", confirmArgs(p, QVariant(), packet, "S"));
        const QVariantList envelope = reply.result.toList();
        QVERIFY2(envelope[0].toBool(), qPrintable(envelope.value(1).toString()));
        const QVariantList payload = envelope[1].toList();
        QCOMPARE(payload.size(), 3);
        QCOMPARE(payload[2].toString(), QString("S")); // 0002/00001 left out by its restriction
        const QMap<QString, QString> s = stamps();
        QCOMPARE(s["0001/00001"], clock.toString(Qt::ISODate) + " MATRIZ");   // server clock, session operator
        QCOMPARE(s["0001/00002"], QString());                                 // not approved by the branch
        QCOMPARE(s["0002/00001"], QString());                                 // infringes the contract
        QCOMPARE(s["0003/00001"], OldStamp.toString(Qt::ISODate) + " OUTRO"); // keeps the first approval
        QCOMPARE(s["0004/00001"], QString());                                 // deadline passed
        ds::ClientDataSet fresh;
        fresh.setData(payload[1].value<ds::DataPacket>());
        QVERIFY(fresh.Locate({"CDFILIAL", "CDSERVFILI"}, {"0001", "00001"}));
        QCOMPARE(fresh.FieldByName("NMOPERADOR").AsString(), QString("Ana Matriz"));
        // The reply carries a newly read grid, not the packet sent, so the mark is back to "N" and
        // the operator's name is filled in.
        QCOMPARE(fresh.FieldByName("IDMARCADO").AsString(), QString("N"));
        QCOMPARE(reply.inOut.last(), (QPair<int, QString>{8, "S"}));
        QCOMPARE(count("SELECT COUNT(*) FROM OBSMES"), 0);
    }

    void observationIsStoredOnlyWhenItsPacketCarriesAChange()
    {
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        ds::ClientDataSet unchanged;
        unchanged.setData(observation(today, "sem mudança").value<ds::DataPacket>());
        // Folds the inserted row into the base data and empties the change log. The packet still
        // holds the text but no longer reports it as a change, and so must store nothing.
        // observation() alone leaves the row in the log.
        unchanged.MergeChangeLog();
        QCOMPARE(p.failure("confirmar", confirmArgs(p, QVariant::fromValue(unchanged.Data()), QVariant())), QString());
        const auto stored = [&] {
            SqlRows q(server->db(), "SELECT DSGERAPROCARDMATR FROM OBSMES");
            const QString text = q.next() ? q.value(0).toString() : QString("<none>");
            q.finish();
            return text;
        };
        QCOMPARE(stored(), QString("<none>"));
        QCOMPARE(p.failure("confirmar", confirmArgs(p, observation(today, "Revisar sobremesas."), QVariant())),
                 QString());
        QCOMPARE(stored(), QString("Revisar sobremesas."));
        const QVariantList data =
            p.payload("getDados", {text(""), inOut("T"), inOut("T"), date(today), text("MATRIZ")}).toList();
        ds::ClientDataSet obs;
        obs.setData(data[0].value<ds::DataPacket>());
        QCOMPARE(obs.FieldByName("DSGERAPROCARDMATR").AsString(), QString("Revisar sobremesas."));
    }

    void cancelWithdrawsAndRefusesExpiredRowsWhole()
    {
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        // Approves 0001/00001 first, so that there is a stamp for the refused cancel to leave
        // alone and for the later one to withdraw.
        p.payload("confirmar", confirmArgs(p, QVariant(), marked(grid(p), {"0001/00001"})));
        QVERIFY(!stamps()["0001/00001"].isEmpty());

        // 0004/00002's deadline has passed: nothing of the call is kept, the observation neither.
        QVector<CallArgument> args =
            confirmArgs(p, observation(today, "não deve ficar"), marked(grid(p), {"0001/00001", "0004/00002"}))
                .mid(0, 7);
        QCOMPARE(p.failure("cancelar", args), QString("DATA_EXPIRADA"));
        QVERIFY(!stamps()["0001/00001"].isEmpty());
        QCOMPARE(count("SELECT COUNT(*) FROM OBSMES"), 0);

        // 0001/00002 was never approved; cancelling it along with an approved menu is accepted and
        // changes nothing for it. 0003/00001 isn't marked and must keep its earlier approval.
        args = confirmArgs(p, QVariant(), marked(grid(p), {"0001/00001", "0001/00002"})).mid(0, 7);
        const QVariant fresh = p.payload("cancelar", args);
        QCOMPARE(stamps()["0001/00001"], QString());
        QCOMPARE(stamps()["0003/00001"], OldStamp.toString(Qt::ISODate) + " OUTRO");
        QVERIFY(fresh.canConvert<ds::DataPacket>()); // the grid itself, no array
        QCOMPARE(fresh.value<ds::DataPacket>().rowCount(), 6);
    }

    void concurrentConfirmsNeverOverwriteTheFirstStamp()
    {
        // 200 more approvable menus, confirmed at once by two operators, twice over.
        const qint64 month = appserver::storedMonth(today);
        // A deadline ten days ahead, so that none of the added menus is refused as expired.
        const qint64 ahead = appserver::storedStamp(today.addDays(10), QTime(23, 0));
        {
            appserver::Transaction t(server->db());
            for (int i = 0; i < 200; ++i) {
                // Five digits with leading zeros: i = 0 gives "00100" and i = 199 gives "00299",
                // clear of the fixture's own 00001.
                const QString service = QStringLiteral("%1").arg(100 + i, 5, 10, QChar('0'));
                sql(server->db(), "INSERT INTO SERVFILI VALUES ('0003', ?, 'Extra')", {service});
                // The month is bound twice, as the menu's month and as the branch's approval
                // stamp. Without the latter the menus would count as not approved by the branch
                // and confirmar would skip them.
                sql(server->db(),
                    "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, "
                    "DTLIMAPROVMATR, VLCUSTOREFEICAO) "
                    "VALUES ('0003', ?, ?, ?, ?, 10)",
                    {service, month, month, ahead});
            }
            t.commit();
        }
        int tick = 0;
        QMutex clockLock;
        // Every reading is one second later than the one before, so two confirms can't write equal
        // stamps and an overwrite would show. Calls from both clients may read the clock at once,
        // hence the lock. The lambda refers to locals of this test, so the calls must be over
        // before it returns.
        server->approval().now = [&] {
            QMutexLocker l(&clockLock);
            return clock.addSecs(++tick);
        };
        Peer first(server->port(), "MATRIZ", "senha-matriz"), second(server->port(), "OUTRO", "senha-outro");
        // Reads branch 0003, marks the 200 added menus and confirms them; returns the refusal,
        // empty on success. Both operators may thus send a grid that shows the same menus as still
        // open.
        const auto confirmAll = [&](Peer &p) {
            QStringList keys;
            for (int i = 0; i < 200; ++i)
                keys << QStringLiteral("0003/%1").arg(100 + i, 5, 10, QChar('0'));
            return p.failure("confirmar", confirmArgs(p, QVariant(), marked(grid(p, "_0003_"), keys)));
        };
        QFuture<QString> a = QtConcurrent::run([&] { return confirmAll(first); });
        QFuture<QString> b = QtConcurrent::run([&] { return confirmAll(second); });
        // result() waits for its thread, so both confirms have ended before the table is read.
        // Neither may fail: losing a menu to the other operator is no error.
        QCOMPARE(a.result(), QString());
        QCOMPARE(b.result(), QString());
        const QMap<QString, QString> after = stamps();
        int approved = 0;
        // The two prefixes cover services 00100 to 00199 and 00200 to 00299. 0003/00001, which the
        // fixture already has approved, starts with "0003/000" and isn't counted.
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.key().startsWith("0003/001") || it.key().startsWith("0003/002"))
                approved += !it.value().isEmpty();
        QCOMPARE(approved, 200);
        // One more confirm over menus that are all approved succeeds, yet leaves every stamp and
        // operator as they were. Which operator won each menu is left open, as it depends on
        // timing.
        QCOMPARE(confirmAll(second), QString());
        QCOMPARE(stamps(), after);
    }

    void twoServerInstancesShareSessionsAndData()
    {
        QFETCH_GLOBAL(bool, onPostgres);
        const int otherPort = server->startAnotherInstance();
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        p.payload("confirmar", confirmArgs(p, QVariant(), marked(grid(p), {"0001/00001"})));
        // This client never logs in; it presents the token issued by the first instance, which the
        // second can accept only through shared sessions.
        RpcClient other("127.0.0.1", otherPort, ClientSecurity::plainText());
        const QVariantList reply =
            other
                .call(p.token, Module, "getDados", {text(""), inOut("_0001_"), inOut("T"), date(today), text("MATRIZ")})
                .result.toList();
        QVERIFY(reply[0].toBool());
        ds::ClientDataSet set;
        set.setData(reply[1].toList()[1].value<ds::DataPacket>());
        // The service alone identifies the row, since the request was narrowed to branch 0001.
        QVERIFY(set.Locate({"CDSERVFILI"}, {"00001"}));
        QCOMPARE(set.FieldByName("CDOPERAPROCARDMATR").AsString(), QString("MATRIZ"));
        Q_UNUSED(onPostgres);
    }

    // The screens send the group code fitted to ten characters; the table may hold it shorter.
    void groupCodesCompareFittedOnBothSides()
    {
        sql(server->db(), "INSERT INTO GRUPOFILIAL VALUES ('SUL', 'Sul Curto')");
        // Moves one branch into the group stored as three characters, while the calls below send
        // it padded with spaces to ten. Each read must find that branch and no other.
        sql(server->db(), "UPDATE FILIAL SET CDGRUPFILI = 'SUL' WHERE CDFILIAL = '0003'");
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        ds::ClientDataSet set;
        set.setData(p.payload("getFiliaisdoGrupo", {text("SUL       "), text("MATRIZ")}).value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 1);
        QCOMPARE(set.FieldByName("CDFILIAL").AsString(), QString("0003"));
        set.setData(p.payload("getServico", {text("SUL       "), inOut("T"), text("MATRIZ")}).value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 1);
        QCOMPARE(set.FieldByName("CDCHAVE").AsString(), QString("000300001"));
        set.setData(p.payload("getDados", {text("SUL       "), inOut("T"), inOut("T"), date(today), text("MATRIZ")})
                        .toList()[1]
                        .value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 1);
        QCOMPARE(set.FieldByName("CDFILIAL").AsString(), QString("0003"));
        set.setData(p.payload("getFiliaisdoGrupo", {text("1"), text("MATRIZ")}).value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 2); // "1" fits to "0000000001"
        // Cut to ten characters this text would be "0000000001", a group with two branches, so a
        // count of zero proves that it was not shortened.
        set.setData(
            p.payload("getFiliaisdoGrupo", {text("0000000001' OR 'x"), text("MATRIZ")}).value<ds::DataPacket>());
        QCOMPARE(set.RecordCount(), 0); // longer than the column: no code, never cut into one
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included after it because the Q_OBJECT class is declared in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(TestAppServer)
#include "tst_appserver.moc"
