// confirmar and cancelar as an independent peer client would call them: only the operator's
// rows, nothing written by a failed call, row observations kept, values of the declared kinds,
// one stamp per row, the history of decisions, short refusals.

#include "platform/rpc/VariantCodec.h"
#include "platform/rpc/WireError.h"
#include "tests/appserver/Peer.h"
#include "tests/support/BackEnds.h"
#include "tests/support/RulesFixture.h"
#include "tests/support/Sql.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace rpc;

// The sizes of a call's messages on the wire.
static size_t requestBytes(const QString &method, const QVector<CallArgument> &arguments)
{
    // The message is built here only to be measured, never sent. Arguments are added in call order
    // with their declared kind and encoded value, so ByteSizeLong() counts the same fields a
    // caller has to supply: module, method and arguments.
    callwire::CallRequest request;
    request.set_module(Module.toStdString());
    request.set_method(method.toStdString());
    for (const CallArgument &a : arguments) {
        callwire::Argument *w = request.add_arguments();
        w->set_kind(a.kind);
        encodeVariant(a.value, w->mutable_value());
    }
    return request.ByteSizeLong();
}

static size_t replyBytes(const CallResult &result)
{
    // A reply carries in-out values beside the result, each as a pair of argument index and text.
    // Both parts are counted, since a long list passed in could come back through either one.
    callwire::CallReply reply;
    encodeVariant(result.result, reply.mutable_result());
    for (const auto &[index, value] : result.inOut) {
        wire::InOutValue *v = reply.add_in_out();
        v->set_index(index);
        v->set_value(value.toStdString());
    }
    return reply.ByteSizeLong();
}

// Each test gets a server over a filled database from init(), loads the grid as an operator would,
// marks or forges rows with edited(), builds the call with args() and sends it through a Peer. The
// outcome is then read straight from the database by stamp(), rowObservation() and state(), not
// taken from the reply alone. Failures come back as text, and an empty text means that the call
// succeeded.
class TestServerWrites : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    // Declared between the cluster and the client because members are destroyed in reverse order:
    // the client goes first, then the server, then the database cluster under it.
    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<Peer> matriz; // logged in to `server`
    QString sharedBy;             // the test function and database that reuse `server`, if any
    // Read once when the test object is built, so a run that crosses midnight keeps one day
    // throughout. For 15 March, `month` is 1 March and `lastMonth` is 1 February; starting from
    // day 1, addMonths never has to shorten a day.
    const QDate today = QDate::currentDate();
    const QDate month = QDate(today.year(), today.month(), 1);
    const QDate lastMonth = month.addMonths(-1);
    // The time the server is given as its own. init() sets it back for each new company, because a
    // test may move it forward.
    QDateTime clock = QDateTime(today, QTime(11, 22, 33));

    // Besides the rules' company: branch 0005, linked to no operator, with a menu to approve and
    // an approved one; and last month's approved menu of 0001/00001.
    void fillOutsideRows()
    {
        appserver::Database &db = server->db();
        sql(db, "INSERT INTO FILIAL VALUES ('0005', 'Filial alheia', '0000000001', '01', 'N')");
        // The deadline lies ten days ahead and the branch's approval two days back, so neither of
        // them is a reason to refuse these rows. What sets them apart is the branch's missing
        // operator link, or the month.
        const qint64 ahead = appserver::storedStamp(today.addDays(10), QTime(23, 0));
        const qint64 branchOk = appserver::storedStamp(today.addDays(-2), QTime(9, 0));
        const qint64 old = appserver::storedStamp(OldStamp);
        // A null that still has the string type, bound for the operator column of a menu without
        // approval.
        const QVariant none(QMetaType::fromType<QString>());
        struct M {
            const char *branch, *service;
            qint64 month;
            QVariant approval;
        };
        for (const M &m : {M{"0005", "00001", appserver::storedMonth(month), noStamp()},
                           M{"0005", "00002", appserver::storedMonth(month), old},
                           M{"0001", "00001", appserver::storedMonth(lastMonth), old}}) {
            // Services are inserted for branch 0005 only. The third menu belongs to 0001/00001,
            // for which nothing is added here, so fillRules() has to run before this method.
            if (QString(m.branch) == "0005")
                sql(db, "INSERT INTO SERVFILI VALUES (?, ?, 'Serviço alheio')", {m.branch, m.service});
            // Stamp and operator go together: a menu with a null approval gets a null operator,
            // and one with an approval gets OUTRO.
            sql(db,
                "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, "
                "DTAPROCARDMATR, CDOPERAPROCARDMATR, VLCUSTOREFEICAO) VALUES (?, ?, ?, ?, ?, ?, ?, 15)",
                {m.branch, m.service, m.month, branchOk, ahead, m.approval,
                 m.approval.isNull() ? none : QVariant("OUTRO")});
        }
    }

    // Asks the server again on each call, so the packet shows what is stored at that moment. Any
    // change a test makes by SQL must therefore come before it. The request is for no particular
    // group and for "T" in both lists, and element 1 of the payload is the grid.
    ds::DataPacket grid(Peer &p)
    {
        return p.payload("getDados", {text(""), inOut("T"), inOut("T"), date(today), text(p.op)})
            .toList()[1]
            .value<ds::DataPacket>();
    }

    // The packet with row `key` edited: each named field takes its value (marking included).
    static QVariant edited(const QVariant &packet, const QString &key, const QVariantMap &values)
    {
        // Works on a copy and returns the whole packet, so calls can be chained: each one adds its
        // edit to the packet the previous one returned. The key is cut at fixed places,
        // "0003/00001" into "0003" and "00001", so it must have a branch code of exactly four
        // characters and one separator.
        ds::ClientDataSet set("cdsAprovCardMatr");
        set.setData(packet.value<ds::DataPacket>());
        // A key missing from the grid is a mistake in the test's own data, so the run stops here
        // instead of sending a packet without the intended edit.
        if (!set.Locate({"CDFILIAL", "CDSERVFILI"}, {key.left(4), key.mid(5)}))
            qFatal("no row %s", qPrintable(key));
        set.Edit();
        // The row was located before any field changes, so the map may also replace CDFILIAL and
        // CDSERVFILI themselves. That is how a test gives a row a forged key.
        for (auto it = values.begin(); it != values.end(); ++it)
            set.FieldByName(it.key()).setValue(it.value());
        // The edit has to be posted before Data() is taken, so that the packet holds the finished
        // row.
        set.Post();
        return QVariant::fromValue(set.Data());
    }

    // The order is fixed, and tests replace arguments by index: 0 group, 1 branch list, 2 service
    // list, 3 date, 4 operator, 5 general observation, 6 grid, 7 cost type, 8 restriction flag.
    // The server's messages count from 1, so index 3 is named "argumento 4".
    QVector<CallArgument> args(const QString &method, Peer &p, const QVariant &obs, const QVariant &gridPacket,
                               const QString &group = "", const QString &branches = "T", const QString &services = "T")
    {
        QVector<CallArgument> a{text(group), inOut(branches), inOut(services),    date(today),
                                text(p.op),  variant(obs),    variant(gridPacket)};
        // cancelar takes seven arguments and confirmar nine, so indexes 7 and 8 may be replaced
        // for confirmar only.
        if (method == "confirmar")
            a << text("02") << inOut("N");
        return a;
    }

    QString value(const QString &sql, const QVariantList &values = {})
    {
        SqlRows q(server->db(), sql, values);
        const QString v = q.next() ? q.value(0).toString() : QString("<none>");
        q.finish();
        return v;
    }
    QString stamp(const QString &key, const QDate &of)
    {
        SqlRows q(server->db(),
                  "SELECT DTAPROCARDMATR, CDOPERAPROCARDMATR FROM CARDAPIO "
                  "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ?",
                  {key.left(4), key.mid(5), appserver::storedMonth(of)});
        const QString v = q.next() ? (isoOf(q.value(0)) + " " + q.value(1).toString()).trimmed() : QString("<none>");
        q.finish();
        return v;
    }
    QString rowObservation(const QString &key)
    {
        return value("SELECT COALESCE(DSOBSAPROCARDMATR, '<null>') FROM CARDAPIO WHERE CDFILIAL = ? AND "
                     "CDSERVFILI = ? AND DTMESCARD = ?",
                     {key.left(4), key.mid(5), appserver::storedMonth(month)});
    }
    int historyCount() { return value("SELECT COUNT(*) FROM HISTAPROCARDMATR").toInt(); }
    // Everything a call could have written, to compare before and after a refused one.
    QString state()
    {
        QStringList out;
        // Rows are sorted by their key so that two readings of unchanged data give the same text,
        // whatever order the database would return them in. Last month's menus and those of branch
        // 0005 are included, since no operator or month filter applies.
        SqlRows q(server->db(),
                  "SELECT CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDMATR, COALESCE(CDOPERAPROCARDMATR, ''), "
                  "COALESCE(DSOBSAPROCARDMATR, '') FROM CARDAPIO ORDER BY CDFILIAL, CDSERVFILI, DTMESCARD");
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 6; ++i)
                row << q.value(i).toString();
            out << row.join('|');
        }
        q.finish();
        // The counts come first, then the text of the general observations. A row added or removed
        // shows in the counts, and an observation overwritten in place shows in its text.
        out << value("SELECT COUNT(*) FROM OBSMES") << QString::number(historyCount());
        SqlRows obs(server->db(),
                    "SELECT DTMESCARDAPROVMATR, DSGERAPROCARDMATR FROM OBSMES ORDER BY DTMESCARDAPROVMATR");
        while (obs.next())
            out << obs.value(0).toString() + "|" + obs.value(1).toString();
        obs.finish();
        return out.join('\n');
    }

private slots:
    // Rows added in initTestCase_data() are global: Qt Test runs each test function once for every
    // back end, combined with the function's own data rows.
    void initTestCase_data() { addBackEndRows(); }

    void init()
    {
        SKIP_UNLESS_ROW_BACK_END_RUNS(postgres);
        const QString function = QTest::currentTestFunction();
        // The name joins function and back end, as in "refusalsQuoteAShortPrefix/sqlite". A server
        // kept by an earlier row is reused only when both match, so another function or another
        // database always gets a new company.
        if (server && sharedBy == function + (onPostgresRow() ? "/postgres" : "/sqlite"))
            return;
        server.reset();
        try {
            server = std::make_unique<ServerFixture>(rowDatabaseUrl(postgres));
            clock = QDateTime(today, QTime(11, 22, 33));
            // The lambda reads the member at each call instead of copying its value, so a test
            // that advances `clock` moves the server's time at once.
            server->approval().now = [this] { return clock; };
            fillRules(*server, today);
            fillOutsideRows();
            matriz = std::make_unique<Peer>(server->port(), "MATRIZ", "senha-matriz");
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        // The rows of these tests leave the database as they found it (they check so): one
        // company serves them all.
        const bool leavesNoTrace =
            function == "argumentValuesMatchTheirKinds" || function == "refusalsQuoteAShortPrefix";
        // Set last, after the whole company is in place. An empty name tells cleanup() to drop the
        // server after this row, and a name makes it stay for the function's next row.
        sharedBy = leavesNoTrace ? function + (onPostgresRow() ? "/postgres" : "/sqlite") : QString();
    }

    void cleanup()
    {
        // The client is released before the server it is connected to. A shared pair is left
        // standing here and goes away in init() or cleanupTestCase().
        if (sharedBy.isEmpty()) {
            matriz.reset();
            server.reset();
        }
    }

    void cleanupTestCase()
    {
        // A server shared by the last rows run is still alive at this point, because cleanup()
        // leaves it alone.
        matriz.reset();
        server.reset();
    }

    void onlyTheOperatorsRowsAreWritten_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("branches");
        QTest::addColumn<QString>("services");
        QTest::addColumn<QString>("key");     // the row the packet marks
        QTest::addColumn<QString>("renamed"); // the key the packet gives it, when forged
        for (const char *method : {"confirmar", "cancelar"}) {
            // Names the row and fills the first column, then returns the row so that the caller
            // streams the remaining five in the order they were declared.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", method, name) << QString(method);
            };
            row("branch linked to another operator") << ""
                                                     << "T"
                                                     << "T"
                                                     << "0001/00001"
                                                     << "0005/00001";
            // A code cut short on its way, or forged, finds no menu at all.
            row("branch no menu has") << ""
                                      << "T"
                                      << "T"
                                      << "0001/00001"
                                      << "9999/00001";
            row("service the branch does not have") << ""
                                                    << "T"
                                                    << "T"
                                                    << "0001/00001"
                                                    << "0001/99999";
            row("branch of another group") << "0000000002"
                                           << "T"
                                           << "T"
                                           << "0001/00001" << QString();
            // List entries stand between underscores. "_0003_" names one branch, so a marked row
            // of 0001 falls outside it even though the operator may act on that branch.
            row("branch outside the list") << ""
                                           << "_0003_"
                                           << "T"
                                           << "0001/00001" << QString();
            // A service entry joins its branch and service codes: "_000300001_" is service 00001
            // of branch 0003. The marked row has the same service code in branch 0001 and must not
            // match.
            row("service outside the list") << ""
                                            << "T"
                                            << "_000300001_"
                                            << "0001/00001" << QString();
        }
    }

    void onlyTheOperatorsRowsAreWritten()
    {
        QFETCH(QString, method);
        QFETCH(QString, group);
        QFETCH(QString, branches);
        QFETCH(QString, services);
        QFETCH(QString, key);
        QFETCH(QString, renamed);
        // The key the server will see in the packet, which is also the one its refusal must name.
        const QString target = renamed.isEmpty() ? key : renamed;
        // Withdrawing needs something to withdraw. With the target already approved, cancelar can
        // be refused only for the row's place outside the operator's reach, and a call that got
        // through would change the stamp. For a forged key such as 9999/00001 the update simply
        // matches no row.
        if (method == "cancelar")
            sql(server->db(),
                "UPDATE CARDAPIO SET DTAPROCARDMATR = ?, CDOPERAPROCARDMATR = 'OUTRO' "
                "WHERE CDFILIAL = ? AND CDSERVFILI = ?",
                {appserver::storedStamp(OldStamp), target.left(4), target.mid(5)});
        Peer &p = *matriz;
        QVariantMap forged{{"IDMARCADO", "S"}};
        if (!renamed.isEmpty()) {
            forged["CDFILIAL"] = renamed.left(4);
            forged["CDSERVFILI"] = renamed.mid(5);
        }
        // The grid is loaded with open lists, while the call below uses the narrower group and
        // lists. The packet can therefore hold a marked row which the call's own arguments
        // exclude.
        const QVariant packet = edited(QVariant::fromValue(grid(p)), key, forged);
        const QString before = state();
        const QString refusal = p.failure(method, args(method, p, QVariant(), packet, group, branches, services));
        QVERIFY2(refusal.contains("não está entre os cardápios do operador"), qPrintable(refusal));
        QVERIFY(refusal.contains(target));
        QCOMPARE(state(), before);
    }

    // A stored code wider than the packet declares is never sent for the client to cut (where it
    // could stand for another menu): the packet builder refuses it (naming the field, the row and
    // the value in the server's log, see tst_packetbuilder), and the call fails as the server's
    // own fault, with the occurrence that finds the log line. PostgreSQL's VARCHAR(4) refuses
    // such a code already when it is stored.
    void aValueWiderThanItsFieldIsNeverSent()
    {
        QFETCH_GLOBAL(bool, onPostgres);
        if (onPostgres)
            QSKIP("PostgreSQL stores no code wider than its column");
        appserver::Database &db = server->db();
        sql(db, "INSERT INTO FILIAL VALUES ('10000', 'Filial larga', '0000000001', '01', 'N')");
        // The link to MATRIZ is what brings the new branch into this operator's grid. Its code has
        // five characters where the other branches have four.
        sql(db, "INSERT INTO FILIOPER (CDOPERADOR, CDFILIAL) VALUES ('MATRIZ', '10000')");
        sql(db, "INSERT INTO SERVFILI VALUES ('10000', '00001', 'Almoço')");
        sql(db,
            "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTLIMAPROVMATR, VLCUSTOREFEICAO) "
            "VALUES ('10000', '00001', ?, ?, 15)",
            {appserver::storedMonth(month), appserver::storedStamp(today.addDays(10), QTime(23, 0))});
        try {
            grid(*matriz);
            QFAIL("a branch code wider than its field was sent");
        } catch (const WireError &e) {
            // Only the start of the message is compared, because the occurrence that follows
            // differs from one failure to the next.
            QVERIFY2(e.message().startsWith("Erro interno do servidor (ocorrência "), qPrintable(e.message()));
        }
    }

    void aFailedCallWritesNothing_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("withGrid");
        QTest::addColumn<int>("argument"); // replaced by `bad`
        QTest::addColumn<QVariant>("bad");
        QTest::addColumn<QString>("refusal");
        // Every bad argument is tried twice: with marked rows, and with a null grid that leaves
        // the general observation as the only thing the call could write.
        for (const char *method : {"confirmar", "cancelar"})
            for (bool withGrid : {true, false}) {
                const auto row = [&](const char *name) -> QTestData & {
                    return QTest::addRow("%s %s %s", method, withGrid ? "marked rows" : "observation only", name)
                           << QString(method) << withGrid;
                };
                // The first list lacks its closing underscore. The second lacks it too, and its
                // entry has eight digits where a service entry has nine.
                row("malformed branch list") << 1 << QVariant("_0001") << "Lista de filiais inválida";
                row("malformed service list") << 2 << QVariant("_00010000") << "Lista de serviços inválida";
                row("group too long") << 0 << QVariant("00000000011") << "Grupo de filiais inválido";
                row("month as text") << 3 << QVariant(month.toString(Qt::ISODate)) << "argumento 4";
                // The observation written for another month than the call's: both are named.
                row("observation of another month")
                    << 5 << observation(lastMonth, "Observação do mês anterior")
                    << QString("A observação geral enviada é do mês %1, não do mês %2 da chamada")
                           .arg(lastMonth.toString("MM/yyyy"), month.toString("MM/yyyy"));
                if (QString(method) == "confirmar") {
                    row("unknown cost type") << 7 << QVariant("99") << "Tipo de custo '99' não cadastrado";
                    row("restriction flag") << 8 << QVariant("X") << "indicador de restrição";
                }
            }
        // No argument is replaced here. The index -1 makes the test mark 0004/00002 as well, whose
        // deadline is past; cancelar must then refuse the whole call and leave the valid
        // 0001/00001 approved.
        QTest::addRow("cancelar expired row among them") << "cancelar" << true << -1 << QVariant() << "DATA_EXPIRADA";
    }

    void aFailedCallWritesNothing()
    {
        QFETCH(QString, method);
        QFETCH(bool, withGrid);
        QFETCH(int, argument);
        QFETCH(QVariant, bad);
        QFETCH(QString, refusal);
        Peer &p = *matriz;
        // Puts the marked row in the state that lets the method act on it: approved for cancelar,
        // open for confirmar. Otherwise an unchanged database would prove nothing.
        sql(server->db(),
            "UPDATE CARDAPIO SET DTAPROCARDMATR = ?, CDOPERAPROCARDMATR = 'OUTRO' "
            "WHERE CDFILIAL = '0001' AND CDSERVFILI = '00001'",
            {method == "cancelar" ? QVariant(appserver::storedStamp(OldStamp)) : noStamp()});
        QVariant packet = edited(QVariant::fromValue(grid(p)), "0001/00001", {{"IDMARCADO", "S"}});
        // This second row is not marked and carries only a note, which a successful call would
        // store. It checks that a refusal holds back row observations as well as approvals.
        packet = edited(packet, "0003/00001", {{"DSOBSAPROCARDMATR", "Nota que não deve ficar"}});
        if (argument < 0)
            packet = edited(packet, "0004/00002", {{"IDMARCADO", "S"}});
        QVector<CallArgument> a =
            args(method, p, observation(month, "Observação que não deve ficar"), withGrid ? packet : QVariant());
        // Only the value is replaced, after the list is built. The argument keeps its declared
        // kind, so a text sent in place of the date still arrives labelled as a date.
        if (argument >= 0)
            a[argument].value = bad;
        const QString before = state();
        const QString answer = p.failure(method, a);
        QVERIFY2(answer.contains(refusal), qPrintable(answer));
        QCOMPARE(state(), before);
    }

    void rowObservationsAreStoredWithinTheirDeadline_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<bool>("stored");
        for (const char *method : {"confirmar", "cancelar"}) {
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", method, name) << QString(method);
            };
            row("unmarked row") << "0001/00001" << false << true;
            row("marked row approved now or withdrawn") << "0003/00001" << true << true;
            row("marked row the branch has not approved") << "0001/00002" << true << true;
            // The call itself succeeds in these cases. The late row's note is simply not stored.
            row("marked row past its deadline") << "0004/00001" << true << false;
            row("unmarked row past its deadline") << "0004/00002" << false << false;
        }
        // The call passes "N" as its restriction flag. The row is left without approval for its
        // restriction, yet its deadline is open, so its note is stored.
        QTest::addRow("confirmar marked row left out by its restriction") << "confirmar"
                                                                          << "0002/00001" << true << true;
    }

    void rowObservationsAreStoredWithinTheirDeadline()
    {
        QFETCH(QString, method);
        QFETCH(QString, key);
        QFETCH(bool, mark);
        QFETCH(bool, stored);
        Peer &p = *matriz;
        QVariantMap change{{"DSOBSAPROCARDMATR", "Conferir a sobremesa"}};
        if (mark)
            change["IDMARCADO"] = "S";
        QVariant packet = edited(QVariant::fromValue(grid(p)), key, change);
        if (!mark) // another row marked, so that the call approves or withdraws something
            packet = edited(packet, method == "confirmar" ? "0001/00002" : "0003/00001", {{"IDMARCADO", "S"}});
        QCOMPARE(p.failure(method, args(method, p, QVariant(), packet)), QString());
        // "<null>" shows that the observation was never touched, not merely that it was stored
        // empty.
        QCOMPARE(rowObservation(key), stored ? QString("Conferir a sobremesa") : QString("<null>"));
    }

    // A row observation holds at most 80 characters (not bytes): 80 are stored; 81 refuse the
    // whole call and nothing is written. A peer may declare the field wider than the grid's.
    void rowObservationsHoldEightyCharacters_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("length");
        for (const char *method : {"confirmar", "cancelar"}) {
            QTest::addRow("%s 80 characters", method) << QString(method) << 80;
            QTest::addRow("%s 81 characters", method) << QString(method) << 81;
        }
    }

    void rowObservationsHoldEightyCharacters()
    {
        QFETCH(QString, method);
        QFETCH(int, length);
        Peer &p = *matriz;
        const ds::DataPacket loaded = grid(p);
        QVector<ds::FieldDef> fields = loaded.fields();
        // The grid's own field size would limit the text on the client side. With room for 200 the
        // dataset accepts 81 characters, and the limit under test is the server's. Rows, states,
        // loaded values and changes are carried over as they were.
        fields[loaded.fieldIndex("DSOBSAPROCARDMATR")].size = 200;
        const ds::DataPacket wide(fields, loaded.current(), loaded.states(), loaded.loaded(), loaded.changes());
        // "Ç" takes two bytes in UTF-8, so 80 of them are 160 bytes. A limit counted in bytes
        // would refuse the text that must be accepted.
        const QString note = QString("Ç").repeated(length);
        QVariant packet = edited(QVariant::fromValue(wide), "0001/00001", {{"DSOBSAPROCARDMATR", note}});
        packet = edited(packet, method == "confirmar" ? "0001/00002" : "0003/00001", {{"IDMARCADO", "S"}});
        const QString before = state();
        const QString answer = p.failure(method, args(method, p, QVariant(), packet));
        if (length <= 80) {
            QCOMPARE(answer, QString());
            QCOMPARE(rowObservation("0001/00001"), note);
        } else {
            QCOMPARE(answer, QString("A observação do cardápio 0001/00001 excede 80 caracteres."));
            QCOMPARE(state(), before);
        }
    }

    // The row of another month first in the grid, or after rows of the month sent.
    void rowsOfAnotherMonthAreRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("key");
        for (const char *method : {"confirmar", "cancelar"}) {
            QTest::addRow("%s first row", method) << QString(method) << "0001/00001";
            QTest::addRow("%s later row", method) << QString(method) << "0002/00001";
        }
    }

    void rowsOfAnotherMonthAreRefused()
    {
        QFETCH(QString, method);
        QFETCH(QString, key);
        Peer &p = *matriz;
        const QVariant lastMonthStamp = method == "cancelar" ? QVariant(appserver::storedStamp(OldStamp)) : noStamp();
        sql(server->db(), "UPDATE CARDAPIO SET DTAPROCARDMATR = ? WHERE CDFILIAL = ? AND CDSERVFILI = ?",
            {lastMonthStamp, key.left(4), key.mid(5)});
        QVariant packet = QVariant::fromValue(grid(p));
        // Both rows are marked in either case. When the wrong month is on 0002/00001, the valid
        // 0001/00001 comes before it, and the unchanged state shows that it was not written ahead
        // of the refusal.
        for (const QString &other : {QStringLiteral("0001/00001"), QStringLiteral("0002/00001")})
            packet = edited(packet, other, {{"IDMARCADO", "S"}});
        // Row lookup uses branch and service only, so the month can be changed here without losing
        // the row. The stored menu keeps its month; only the packet disagrees.
        packet = edited(packet, key, {{"DTMESCARDAPROV", QDateTime(lastMonth, QTime(0, 0))}});
        const QString before = state();
        const QString refusal = p.failure(method, args(method, p, QVariant(), packet));
        QVERIFY2(refusal.contains("O cardápio " + key + " não é do mês enviado"), qPrintable(refusal));
        QCOMPARE(state(), before);
    }

    void deadlinesCountByTheirDay_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QTime>("deadline"); // today's, or yesterday's when invalid
        QTest::addColumn<bool>("decided");
        for (const char *method : {"confirmar", "cancelar"}) {
            QTest::addRow("%s deadline today at midnight", method) << QString(method) << QTime(0, 0) << true;
            QTest::addRow("%s deadline yesterday at 23:59", method) << QString(method) << QTime() << false;
        }
    }

    void deadlinesCountByTheirDay()
    {
        QFETCH(QString, method);
        QFETCH(QTime, deadline);
        QFETCH(bool, decided);
        // The server's time is 11:22:33 today. A deadline of today at 00:00 has gone by the hour
        // but not by the day, so the call still decides. One of yesterday at 23:59 is only minutes
        // earlier than that midnight, yet it is over.
        const QDateTime limit =
            deadline.isValid() ? QDateTime(today, deadline) : QDateTime(today.addDays(-1), QTime(23, 59));
        const QVariant approval = method == "cancelar" ? QVariant(appserver::storedStamp(OldStamp)) : noStamp();
        sql(server->db(),
            "UPDATE CARDAPIO SET DTLIMAPROVMATR = ?, DTAPROCARDMATR = ? "
            "WHERE CDFILIAL = '0001' AND CDSERVFILI = '00001'",
            {appserver::storedStamp(limit), approval});
        Peer &p = *matriz;
        const QVariant packet = edited(QVariant::fromValue(grid(p)), "0001/00001",
                                       {{"IDMARCADO", "S"}, {"DSOBSAPROCARDMATR", "No limite"}});
        const QString answer = p.failure(method, args(method, p, QVariant(), packet));
        // The condition reads as (decided or confirmar). Past the deadline the methods differ:
        // confirmar succeeds and leaves the row out, while cancelar refuses the call with
        // DATA_EXPIRADA.
        QCOMPARE(answer, decided || method == "confirmar" ? QString() : QString("DATA_EXPIRADA"));
        const bool approved = !stamp("0001/00001", month).isEmpty();
        // A decision leaves the menu approved after confirmar and open after cancelar. Without
        // one, each keeps its starting state: open for confirmar, approved for cancelar.
        QCOMPARE(approved, method == "confirmar" ? decided : !decided);
        QCOMPARE(rowObservation("0001/00001"), decided ? QString("No limite") : QString("<null>"));
        QCOMPARE(historyCount(), decided ? 1 : 0);
    }

    void argumentValuesMatchTheirKinds_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("argument");
        QTest::addColumn<QVariant>("bad");
        QTest::addColumn<QString>("refusal");
        const QVariant packet = QVariant::fromValue(ds::DataPacket::fromRows({ds::FieldDef::text("X", 1)}, {}));
        for (const char *method : {"confirmar", "cancelar"}) {
            // The indexes of the arguments that must be text. Each is tried with a packet, a null
            // and a number, and the message names index i as argument i + 1.
            QVector<int> texts{0, 1, 2, 4};
            if (QString(method) == "confirmar")
                texts << 7 << 8;
            for (int i : texts) {
                const QString refusal = QString("O argumento %1 de %2 deve ser um texto.").arg(i + 1).arg(method);
                QTest::addRow("%s %d packet", method, i + 1) << QString(method) << i << packet << refusal;
                QTest::addRow("%s %d null", method, i + 1) << QString(method) << i << QVariant() << refusal;
                QTest::addRow("%s %d number", method, i + 1) << QString(method) << i << QVariant(qint64(7)) << refusal;
            }
            const QString notDate = QString("O argumento 4 de %1 deve ser uma data.").arg(method);
            // The text is a well-formed ISO date, yet it is refused: what counts is the type of
            // the value, not whether it could be converted.
            QTest::addRow("%s 4 text", method)
                << QString(method) << 3 << QVariant(month.toString(Qt::ISODate)) << notDate;
            QTest::addRow("%s 4 null", method) << QString(method) << 3 << QVariant() << notDate;
            QTest::addRow("%s 4 number", method) << QString(method) << 3 << QVariant(qint64(45000)) << notDate;
            // Both packets may be null, so there is no null case here. An empty text is not a null
            // and is refused like any other text.
            for (int i : {5, 6}) {
                const QString notPacket =
                    QString("O argumento %1 de %2 deve ser um pacote de dados ou nulo.").arg(i + 1).arg(method);
                QTest::addRow("%s %d text", method, i + 1) << QString(method) << i << QVariant("") << notPacket;
                QTest::addRow("%s %d number", method, i + 1)
                    << QString(method) << i << QVariant(qint64(0)) << notPacket;
            }
        }
    }

    void argumentValuesMatchTheirKinds()
    {
        QFETCH(QString, method);
        QFETCH(int, argument);
        QFETCH(QVariant, bad);
        QFETCH(QString, refusal);
        Peer &p = *matriz;
        const QVariant packet = edited(QVariant::fromValue(grid(p)), "0001/00001", {{"IDMARCADO", "S"}});
        // The marked row does not belong to this group, so the call would be refused for that too.
        // Since the message is compared exactly, the kind of each value must be checked before the
        // rows are matched against the group.
        QVector<CallArgument> a = args(method, p, observation(month, "Nova observação"), packet, "0000000002");
        a[argument].value = bad;
        const QString before = state();
        QCOMPARE(p.failure(method, a), refusal);
        QCOMPARE(state(), before);
    }

    void stampsAreTheServersAndTheHistoryKeepsEveryDecision()
    {
        Peer outro(server->port(), "OUTRO", "senha-outro");
        // Besides the mark and the note, the packet claims a false operator and a false approval
        // date, which must not reach the database. The clock moves one minute after each call, so
        // the five calls fall at 11:22:33 to 11:26:33.
        const auto decide = [&](Peer &p, const QString &method, const QString &note) {
            QVariant packet = edited(QVariant::fromValue(grid(p)), "0001/00001",
                                     {{"IDMARCADO", "S"},
                                      {"DSOBSAPROCARDMATR", note},
                                      {"CDOPERAPROCARDMATR", "FORJADO"},
                                      {"DTAPROCARDMATR", QDateTime(QDate(2001, 1, 1), QTime(0, 0))}});
            QCOMPARE(p.failure(method, args(method, p, QVariant(), packet)), QString());
            clock = clock.addSecs(60);
        };
        decide(*matriz, "confirmar", "primeira");
        // The clock has already moved on by the time decide() returns, so the decision's time is
        // one minute before it.
        const QString first = clock.addSecs(-60).toString(Qt::ISODate);
        QCOMPARE(stamp("0001/00001", month), first + " MATRIZ");
        decide(outro, "confirmar", "já aprovado"); // no decision: the first stamp stays
        QCOMPARE(stamp("0001/00001", month), first + " MATRIZ");
        decide(outro, "cancelar", "retirada");
        QCOMPARE(stamp("0001/00001", month), QString());
        // The approval is already gone. The call succeeds without deciding anything and must add
        // no entry to the history.
        decide(outro, "cancelar", "nada a retirar");
        decide(outro, "confirmar", "segunda");
        const QString last = clock.addSecs(-60).toString(Qt::ISODate);
        QCOMPARE(stamp("0001/00001", month), last + " OUTRO");

        SqlRows q(server->db(), "SELECT CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, CDOPERADOR, DTACAO, "
                                "DSOBSAPROCARDMATR FROM HISTAPROCARDMATR ORDER BY DTACAO");
        QStringList entries;
        while (q.next()) {
            QStringList e;
            for (int i = 0; i < 7; ++i)
                e << q.value(i).toString();
            entries << e.join('|');
        }
        q.finish();
        const QString m = QString::number(appserver::storedMonth(month));
        // Gives the stored stamp of the call made that many minutes after the first. The calls at
        // minutes 1 and 3 decided nothing, so the expected entries are those at 0, 2 and 4.
        const auto at = [&](int minutes) {
            return QString::number(appserver::storedStamp(today, QTime(11, 22 + minutes, 33)));
        };
        QCOMPARE(entries, (QStringList{"0001|00001|" + m + "|A|MATRIZ|" + at(0) + "|primeira",
                                       "0001|00001|" + m + "|C|OUTRO|" + at(2) + "|retirada",
                                       "0001|00001|" + m + "|A|OUTRO|" + at(4) + "|segunda"}));
        QCOMPARE(rowObservation("0001/00001"), QString("segunda"));
    }

    // Two menus whose codes run together once joined ("0" + "/0001" and "0/" + "0001"): approving
    // one stamps it and records its decision, and the other has neither.
    void keysWhoseCodesRunTogetherStayApart()
    {
        appserver::Database &db = server->db();
        const qint64 ahead = appserver::storedStamp(today.addDays(10), QTime(23, 0));
        const qint64 branchOk = appserver::storedStamp(today.addDays(-2), QTime(9, 0));
        for (const char *branch : {"0", "0/"}) {
            sql(db, "INSERT INTO FILIAL VALUES (?, 'Filial com barra', '0000000001', '01', 'N')", {branch});
            sql(db, "INSERT INTO FILIOPER VALUES ('MATRIZ', ?)", {branch});
        }
        // Putting a slash between the codes would not separate them either: "0" and "/0001" give
        // "0//0001", and so do "0/" and "0001". Branch and service have to be compared as two
        // values.
        for (const auto &[branch, service] : {std::pair{"0", "/0001"}, std::pair{"0/", "0001"}}) {
            sql(db, "INSERT INTO SERVFILI VALUES (?, ?, 'Serviço com barra')", {branch, service});
            sql(db,
                "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, "
                "VLCUSTOREFEICAO) VALUES (?, ?, ?, ?, ?, 15)",
                {branch, service, appserver::storedMonth(month), branchOk, ahead});
        }
        ds::ClientDataSet set("cdsAprovCardMatr");
        set.setData(grid(*matriz));
        // Done by hand instead of through edited(), which cuts a key after four characters and
        // would split these codes in the wrong place.
        QVERIFY(set.Locate({"CDFILIAL", "CDSERVFILI"}, {"0", "/0001"}));
        set.Edit();
        set.FieldByName("IDMARCADO").setAsString("S");
        set.Post();
        QCOMPARE(matriz->failure("confirmar", args("confirmar", *matriz, QVariant(), QVariant::fromValue(set.Data()))),
                 QString());

        SqlRows q(server->db(), "SELECT CDFILIAL, CDSERVFILI, IDACAO FROM HISTAPROCARDMATR");
        QStringList entries;
        while (q.next())
            entries << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
        q.finish();
        QCOMPARE(entries, QStringList{"0|/0001|A"});
        // The history above shows one decision; this shows that the twin menu was not stamped
        // along with it.
        QCOMPARE(value("SELECT COUNT(*) FROM CARDAPIO WHERE CDFILIAL = '0/' AND DTAPROCARDMATR IS NOT NULL"), "0");
    }

    // A peer may send the grid's rows in another order, or name one menu twice: each menu is
    // decided once all the same, and the history holds one entry for it.
    void requestRowsInAnyOrderDecideEachMenuOnce_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("the grid's order") << "grid";
        QTest::newRow("reversed") << "reversed";
        QTest::newRow("a menu named twice") << "twice";
    }

    void requestRowsInAnyOrderDecideEachMenuOnce()
    {
        QFETCH(QString, order);
        const ds::DataPacket loaded = grid(*matriz);
        QVector<QVector<QVariant>> rows;
        for (int r = 0; r < loaded.rowCount(); ++r)
            rows.push_back(loaded.current().row(r));
        if (order == "reversed")
            std::reverse(rows.begin(), rows.end());
        // Despite its name, `approvable` holds the position of the CDFILIAL column.
        const int approvable = loaded.fieldIndex("CDFILIAL"), service = loaded.fieldIndex("CDSERVFILI");
        const auto first = std::find_if(rows.begin(), rows.end(), [&](const QVector<QVariant> &row) {
            return row[approvable] == "0001" && row[service] == "00001";
        });
        QVERIFY(first != rows.end());
        if (order == "twice")
            rows.push_back(*first);
        ds::ClientDataSet set("cdsAprovCardMatr");
        // The packet is rebuilt as freshly loaded rows in the chosen order. In the "twice" case
        // the copy comes last, with the same key and the same values as the first.
        set.setData(ds::DataPacket::fromRows(loaded.fields(), rows));
        // Every row of the grid is marked, including those that cannot be approved. The call must
        // still succeed and approve 0001/00001 alone.
        for (set.First(); !set.Eof(); set.Next()) {
            set.Edit();
            set.FieldByName("IDMARCADO").setAsString("S");
            set.Post();
        }
        QCOMPARE(matriz->failure("confirmar", args("confirmar", *matriz, QVariant(), QVariant::fromValue(set.Data()))),
                 QString());
        QCOMPARE(stamp("0001/00001", month), clock.toString(Qt::ISODate) + " MATRIZ");
        QCOMPARE(value("SELECT COUNT(*) FROM CARDAPIO WHERE CDOPERAPROCARDMATR = 'MATRIZ'"), "1");
        QCOMPARE(value("SELECT CDFILIAL || '/' || CDSERVFILI || '|' || IDACAO FROM HISTAPROCARDMATR"), "0001/00001|A");
        // value() reads just the first row, so the text compared above would also match if more
        // entries followed. The count rules that out.
        QCOMPARE(historyCount(), 1);
    }

    void concurrentConfirmsOnTwoInstancesKeepOneStampEach()
    {
        const qint64 ahead = appserver::storedStamp(today.addDays(10), QTime(23, 0));
        QStringList keys;
        {
            // One transaction covers the 200 services, coded 00100 to 00299, and their menus. It
            // is committed before either operator loads the grid.
            appserver::Transaction t(server->db());
            for (int i = 0; i < 200; ++i) {
                const QString service = QStringLiteral("%1").arg(100 + i, 5, 10, QChar('0'));
                keys << "0003/" + service;
                sql(server->db(), "INSERT INTO SERVFILI VALUES ('0003', ?, 'Extra')", {service});
                sql(server->db(),
                    "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, "
                    "DTLIMAPROVMATR, VLCUSTOREFEICAO) VALUES ('0003', ?, ?, ?, ?, 10)",
                    {service, appserver::storedMonth(month), appserver::storedMonth(month), ahead});
            }
            t.commit();
        }
        int tick = 0;
        QMutex clockLock;
        // Each reading of the time gives a later second. The counter is guarded by a lock because
        // the calls that read it may run on different threads.
        server->approval().now = [&] {
            QMutexLocker l(&clockLock);
            return clock.addSecs(++tick);
        };
        Peer first(server->port(), "MATRIZ", "senha-matriz");
        Peer second(server->startAnotherInstance(), "OUTRO", "senha-outro");
        // Both grids are loaded before either call starts, so both packets show the 200 menus as
        // open and both operators ask to approve all of them.
        const QVariant firstPacket = marked(grid(first), keys), secondPacket = marked(grid(second), keys);
        const auto confirmAll = [&](Peer &p, const QVariant &packet) {
            return p.call("confirmar", args("confirmar", p, QVariant(), packet)).result.toList();
        };
        QFuture<QVariantList> a = QtConcurrent::run([&] { return confirmAll(first, firstPacket); });
        QFuture<QVariantList> b = QtConcurrent::run([&] { return confirmAll(second, secondPacket); });
        QMap<QString, QString> inDatabase;
        for (const QString &k : keys)
            inDatabase[k] = stamp(k, month);
        // result() waits for each call to end. Both must report success: the operator who comes
        // second to a menu is not refused, and the grid returned shows that menu as approved,
        // whoever approved it.
        for (const QVariantList &reply : {a.result(), b.result()}) {
            QVERIFY2(reply.value(0).toBool(), qPrintable(reply.value(1).toString()));
            ds::ClientDataSet shown;
            shown.setData(reply[1].toList()[1].value<ds::DataPacket>());
            for (const QString &k : keys) {
                QVERIFY(shown.Locate({"CDFILIAL", "CDSERVFILI"}, {k.left(4), k.mid(5)}));
                QVERIFY(!shown.FieldByName("DTAPROCARDMATR").IsNull());
            }
        }
        int approved = 0;
        for (const QString &k : keys) {
            const QString s = stamp(k, month);
            // Each comparison adds 0 or 1, so 200 means that every menu carries a stamp with one
            // of the two operators.
            approved += s.endsWith(" MATRIZ") || s.endsWith(" OUTRO");
        }
        QCOMPARE(approved, 200);
        QCOMPARE(value("SELECT COUNT(*) FROM HISTAPROCARDMATR WHERE CDFILIAL = '0003' AND IDACAO = 'A'").toInt(), 200);
        // The total of 200 could hide one menu recorded twice and another not at all. This query
        // counts the services with more than one entry and must find none.
        QCOMPARE(value("SELECT COUNT(*) FROM (SELECT CDSERVFILI FROM HISTAPROCARDMATR WHERE CDFILIAL = '0003' "
                       "GROUP BY CDSERVFILI HAVING COUNT(*) > 1) X")
                     .toInt(),
                 0);
    }

    void refusalsQuoteAShortPrefix_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("argument");
        QTest::addColumn<QString>("refusal");
        for (const char *method : {"confirmar", "cancelar"}) {
            QTest::addRow("%s branch list", method) << QString(method) << 1 << "Lista de filiais inválida";
            QTest::addRow("%s service list", method) << QString(method) << 2 << "Lista de serviços inválida";
            QTest::addRow("%s group", method) << QString(method) << 0 << "Grupo de filiais inválido";
            QTest::addRow("%s operator", method) << QString(method) << 4 << "não é o operador da sessão";
            QTest::addRow("%s row key", method) << QString(method) << 6 << "não está entre os cardápios";
        }
        QTest::addRow("confirmar cost type") << "confirmar" << 7 << "Tipo de custo";
        QTest::addRow("confirmar restriction flag") << "confirmar" << 8 << "indicador de restrição";
    }

    void refusalsQuoteAShortPrefix()
    {
        QFETCH(QString, method);
        QFETCH(int, argument);
        QFETCH(QString, refusal);
        Peer &p = *matriz;
        // The text has 1 + 5 × 200000 + 1 = 1000002 characters. It ends in "x" instead of an
        // underscore, so it is malformed as a list as well as far too long for a code.
        const QString huge = "_" + QString("0001_").repeated(200000) + "x";
        QVector<CallArgument> a = args(method, p, QVariant(), QVariant::fromValue(grid(p)));
        if (argument == 6) { // a marked row whose branch code is the huge text
            const ds::DataPacket g = a[6].value.value<ds::DataPacket>();
            QVector<ds::FieldDef> fields = g.fields();
            const int branch = g.fieldIndex("CDFILIAL");
            // The field is declared as wide as the text, so that the packet itself can carry the
            // whole code to the server.
            fields[branch].size = huge.size();
            QVector<ds::PacketRow> rows;
            for (int r = 0; r < g.rowCount(); ++r)
                rows.push_back(g.row(r));
            const int mark = g.fieldIndex("IDMARCADO");
            rows[0].current[branch] = huge;
            rows[0].current[mark] = "S";
            // The row is built by hand, so its parts have to agree: the state says modified, and
            // the change list holds one edit of row 0 with the old values of the two changed
            // fields. They are appended in ascending field position, whichever of the two comes
            // first.
            rows[0].state = ds::RowState::Modified;
            ds::SparseValues before;
            for (int f : {std::min(branch, mark), std::max(branch, mark)})
                before.append(f, g.value(0, f));
            a[6].value = QVariant::fromValue(ds::DataPacket(fields, rows, {{ds::ChangeKind::Edit, 0, before}}));
        } else {
            a[argument].value = huge;
        }
        // call() is used instead of failure() because the whole reply is needed for its size. The
        // text of the refusal is element 1 of its result.
        const CallResult reply = p.call(method, a);
        const QString answer = reply.result.toList().value(1).toString();
        QVERIFY2(answer.contains(refusal), qPrintable(answer.left(200)));
        QVERIFY2(answer.size() < 160, qPrintable(answer.left(200)));
        QVERIFY(answer.contains(huge.left(20)));
        // The reply is measured with its in-out values, so a list of a million characters must not
        // cost the server an even larger answer.
        QVERIFY(replyBytes(reply) <= requestBytes(method, a));
    }

    // A write replies with the grid as stored after it, the rows it wrote and those it left
    // alone alike: what getDados gives next.
    void theReplyIsTheGridAsStored_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QString>("written"); // the row whose approval the call changes
        QTest::newRow("confirmar") << "confirmar"
                                   << QStringList{"0001/00001", "0001/00002", "0002/00001", "0003/00001", "0004/00001"}
                                   << "0001/00001";
        QTest::newRow("cancelar") << "cancelar" << QStringList{"0001/00001", "0001/00002", "0003/00001"}
                                  << "0003/00001";
    }

    void theReplyIsTheGridAsStored()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, marks);
        QFETCH(QString, written);
        // A first confirmar with no row marked stores a note on 0001/00002 and approves nothing.
        // The call under test then has an existing note to clear.
        const QVariant noted =
            edited(QVariant::fromValue(grid(*matriz)), "0001/00002", {{"DSOBSAPROCARDMATR", "nota"}});
        QCOMPARE(matriz->failure("confirmar", args("confirmar", *matriz, QVariant(), noted)), QString());
        const QString before = stamp(written, month);

        QVariant packet = QVariant::fromValue(grid(*matriz));
        for (const QString &key : marks)
            packet = edited(packet, key, {{"IDMARCADO", "S"}});
        packet = edited(packet, "0001/00002", {{"DSOBSAPROCARDMATR", ""}}); // cleared
        packet = edited(packet, "0001/00001", {{"DSOBSAPROCARDMATR", "nova"}});
        const QVariant payload = matriz->payload(method, args(method, *matriz, QVariant(), packet));
        // The two payloads differ in shape: confirmar returns a list with the grid as element 1,
        // and cancelar returns the grid itself.
        const ds::DataPacket reply =
            (method == "confirmar" ? payload.toList().value(1) : payload).value<ds::DataPacket>();
        // Shows that the call really changed an approval. Without this, a call that wrote nothing
        // could also return a grid equal to the stored one.
        QVERIFY(stamp(written, month) != before);

        const ds::DataPacket stored = grid(*matriz);
        QCOMPARE(reply.rowCount(), stored.rowCount());
        // Only the current values are compared, in the same row order; row states and change lists
        // are not part of the check.
        QCOMPARE(reply.current(), stored.current());
    }
};

// The main function creates a QCoreApplication, so the tests run without a display. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerWrites)
#include "tst_serverwrites.moc"
