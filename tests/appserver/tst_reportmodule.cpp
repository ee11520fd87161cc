/*
 * Asks a running server for report QMV31510 over RPC and compares the rows, or the exact error
 * text, with what the demo data must give. The server is filled once before the first case and the
 * cases only read, so they don't depend on each other's order. Each request goes through a new
 * client with a login token kept per operator. A reply is an envelope of a success flag and then
 * either the result or the error, which the helpers turn into plain strings to compare. The report
 * is fetched whole or in parts, and the parts are checked against the whole.
 */
#include "appserver/DemoData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/RpcClient.h"
#include "tests/support/ServerFixture.h"

#include <QtTest>

using namespace rpc;

// The demo company, fixed at one date: 12 branches (0001..0012) in three groups of four, 2 or 3
// services each, menus for April, May and June 2026. MATRIZ sees every branch, FILIAL01 only 0001.
static const QDate today(2026, 5, 15);
// Months are passed as their first day at midnight; one row below passes other days to show that
// only the month counts.
static const QDateTime april(QDate(2026, 4, 1), QTime(0, 0));
static const QDateTime may(QDate(2026, 5, 1), QTime(0, 0));
static const QDateTime june(QDate(2026, 6, 1), QTime(0, 0));

class TestReportModule : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    // Session token by operator, filled at the first request and shared by both call helpers. It
    // is used by later clients too, after the one that logged in is gone.
    QMap<QString, QString> tokens;

    QVariant call(const QString &op, const QString &code, const QVariantList &parameters)
    {
        RpcClient client("127.0.0.1", server->port(), ClientSecurity::plainText());
        // Any operator but MATRIZ is given the password of FILIAL01, so a third operator in the
        // tests would need a case of its own here.
        if (!tokens.contains(op))
            tokens[op] = client.login(op, op == "MATRIZ" ? "m" : "f").token;
        const QString token = tokens[op];
        return client
            .call(token, "rdmRelatorio", "getRelatorio", {{wire::ARG_TEXT, code}, {wire::ARG_VARIANT, parameters}})
            .result;
    }

    // A part of the report, asked as MATRIZ. An invalid after asks for the first part; otherwise
    // it is the key of the last row received. Both after and limit are plain variants so that the
    // tests can also send values of the wrong type. On success the envelope's second item is
    // itself a list: the rows, then the row count.
    QVariant callPart(const QVariantList &parameters, const QVariant &after, const QVariant &limit)
    {
        RpcClient client("127.0.0.1", server->port(), ClientSecurity::plainText());
        if (!tokens.contains("MATRIZ"))
            tokens["MATRIZ"] = client.login("MATRIZ", "m").token;
        return client
            .call(tokens["MATRIZ"], "rdmRelatorio", "getRelatorioParte",
                  {{wire::ARG_TEXT, "QMV31510"},
                   {wire::ARG_VARIANT, parameters},
                   {wire::ARG_VARIANT, after},
                   {wire::ARG_VARIANT, limit}})
            .result;
    }

    // The report's parameters as [name, value] pairs. Each branch and service list goes out twice,
    // under the names ending in 1 and in 2, because the report takes them as pairs of lists. The
    // tests replace and remove pairs by index (1 and 3 branches, 2 and 4 services, 5 and 6 months,
    // 7 the option), so a new order here would spoil the wrong parameter there.
    static QVariantList parameters(const QString &branches, const QString &services, const QDateTime &from,
                                   const QDateTime &to, const QString &approved, const QString &group = "")
    {
        return {QVariantList{"P_CDGRUPO", group},     QVariantList{"L_FILIAL1", branches},
                QVariantList{"L_SERVICO1", services}, QVariantList{"L_FILIAL2", branches},
                QVariantList{"L_SERVICO2", services}, QVariantList{"P_DTMESAPROVINI", from},
                QVariantList{"P_DTMESAPROVFIN", to},  QVariantList{"P_CARDAPROV", approved}};
    }

    // Each row as "branch/service/MM" (month number), in the order sent.
    static QStringList keys(const QVariant &reply)
    {
        const QVariantList envelope = reply.toList();
        // A refused request becomes one line with the server's text. An empty list instead would
        // let the cases that expect no rows pass on an error.
        if (envelope.size() != 2 || !envelope[0].toBool())
            return {"failed: " + envelope.value(1).toString()};
        ds::ClientDataSet rows("rows");
        rows.setData(envelope[1].value<ds::DataPacket>());
        QStringList out;
        for (rows.First(); !rows.Eof(); rows.Next())
            out << rows.FieldByName("CDFILIAL").AsString() + "/" + rows.FieldByName("CDSERVFILI").AsString() + "/" +
                       rows.FieldByName("DTMESCARD").AsDateTime().toString("MM");
        return out;
    }

    // An accepted request gives a fixed word that matches none of the expected errors, so the
    // comparison fails and says why.
    static QString failure(const QVariant &reply)
    {
        const QVariantList envelope = reply.toList();
        return envelope.value(0).toBool() ? QString("succeeded") : envelope.value(1).toString();
    }

private slots:
    // One server for every case: the report module only reads.
    void initTestCase()
    {
        server = std::make_unique<ServerFixture>();
        // The date is passed in rather than taken from the clock, so the months and approvals
        // expected below stay the same whenever the tests run.
        appserver::fillDemoData(server->db(), {{"MATRIZ", "m"}, {"FILIAL01", "f"}}, today);
    }
    void cleanupTestCase() { server.reset(); }

    // A list is "T" for all, empty for none, or keys each led by "_", with or without a closing
    // "_". A branch key has 4 characters. A service key has 9, the branch and then the service:
    // "_000200003_" is service 00003 of branch 0002. The option is "S" for approved menus only or
    // "T" for all.
    void rowsFollowTheListsGroupMonthsAndOption_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("branches");
        QTest::addColumn<QString>("services");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QString>("approved");
        QTest::addColumn<QStringList>("expected");

        const QStringList b1and3 = {"0001/00001/04", "0001/00002/04", "0003/00001/04", "0003/00002/04"};
        QTest::newRow("branches built from all, no closing _") << "MATRIZ"
                                                               << "_0001_0003"
                                                               << "T"
                                                               << "" << april << april << "T" << b1and3;
        QTest::newRow("branches from the list dialog") << "MATRIZ"
                                                       << "_0001_0003_"
                                                       << "T"
                                                       << "" << april << april << "T" << b1and3;
        QTest::newRow("one branch, per-branch form")
            << "MATRIZ"
            << "_0002_"
            << "T"
            << "" << may << may << "T" << QStringList{"0002/00001/05", "0002/00002/05", "0002/00003/05"};
        QTest::newRow("one branch built from all")
            << "MATRIZ"
            << "_0002"
            << "T"
            << "" << may << may << "T" << QStringList{"0002/00001/05", "0002/00002/05", "0002/00003/05"};
        // Empty is not the same as "T": the three months have rows, but no branch is chosen.
        QTest::newRow("empty branch list: no rows") << "MATRIZ"
                                                    << ""
                                                    << "T"
                                                    << "" << april << june << "T" << QStringList{};
        // The services alone decide the branches here, as the branch list is "T": one row from
        // 0001 and one from 0002.
        QTest::newRow("picked services") << "MATRIZ"
                                         << "T"
                                         << "_000100001_000200003_"
                                         << "" << june << june << "T" << QStringList{"0001/00001/06", "0002/00003/06"};
        // The trailing blanks must not keep the group from matching. Its branches 0009 to 0012
        // have 2, 3, 2 and 3 services, which makes 10 rows for one month.
        QTest::newRow("group narrows all branches")
            << "MATRIZ"
            << "T"
            << "T"
            << "NE        " << june << june << "T" // stored "NE", sent fitted
            << QStringList{"0009/00001/06", "0009/00002/06", "0010/00001/06", "0010/00002/06", "0010/00003/06",
                           "0011/00001/06", "0011/00002/06", "0012/00001/06", "0012/00002/06", "0012/00003/06"};
        // The month sorts last: service 00001 runs through 04, 05 and 06 before 00002 begins.
        QTest::newRow("month range, both ends in, ordered by branch, service, month")
            << "MATRIZ"
            << "_0001"
            << "T"
            << "" << april << june << "T" << QStringList{"0001/00001/04", "0001/00001/05", "0001/00001/06",
                                                         "0001/00002/04", "0001/00002/05", "0001/00002/06"};
        // From 31 May to 2 June covers both months whole. Compared day by day, the first limit
        // would shut out a menu dated 1 May.
        QTest::newRow("a date inside the month counts as its month")
            << "MATRIZ"
            << "_0001"
            << "_000100002_"
            << "" << QDateTime(QDate(2026, 5, 31), QTime(0, 0)) << QDateTime(QDate(2026, 6, 2), QTime(0, 0)) << "T"
            << QStringList{"0001/00002/05", "0001/00002/06"};
        // A reversed range is a valid question with an empty answer, not an error.
        QTest::newRow("first month after the last: no rows") << "MATRIZ"
                                                             << "T"
                                                             << "T"
                                                             << "" << june << april << "T" << QStringList{};
        // The range spans three months and all branches, yet the approved menus are all of April
        // and of service 00001, in nine of the twelve branches; 0001, 0006 and 0011 have none.
        QTest::newRow("approved only") << "MATRIZ"
                                       << "T"
                                       << "T"
                                       << "" << april << june << "S"
                                       << QStringList{"0002/00001/04", "0003/00001/04", "0004/00001/04",
                                                      "0005/00001/04", "0007/00001/04", "0008/00001/04",
                                                      "0009/00001/04", "0010/00001/04", "0012/00001/04"};
        QTest::newRow("an operator sees only his branches")
            << "FILIAL01"
            << "T"
            << "T"
            << "" << april << april << "T" << QStringList{"0001/00001/04", "0001/00002/04"};
        // Naming 0002 brings no error: its rows are dropped in silence, and the service key of
        // 0001 still gives its row.
        QTest::newRow("a branch he may not see is left out, named or not")
            << "FILIAL01"
            << "_0001_0002_"
            << "_000200001_000100001_"
            << "" << april << april << "T" << QStringList{"0001/00001/04"};
    }

    void rowsFollowTheListsGroupMonthsAndOption()
    {
        QFETCH(QString, op);
        QFETCH(QString, branches);
        QFETCH(QString, services);
        QFETCH(QString, group);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QString, approved);
        QFETCH(QStringList, expected);
        QCOMPARE(keys(call(op, "QMV31510", parameters(branches, services, from, to, approved, group))), expected);
    }

    // The other cases send the same list under both names, so this is where each list of a pair is
    // seen to count. Branches 0001 and 0003 against 0003 alone leave 0003 with its two services;
    // services 00001 and 00002 against 00002 alone leave one row.
    void bothListsOfAPairMustHoldARow()
    {
        QVariantList p = parameters("_0001_0003", "T", april, april, "T");
        p[3] = QVariantList{"L_FILIAL2", "_0003"};
        QCOMPARE(keys(call("MATRIZ", "QMV31510", p)), QStringList({"0003/00001/04", "0003/00002/04"}));
        p = parameters("T", "_000100001_000100002_", april, april, "T");
        p[4] = QVariantList{"L_SERVICO2", "_000100002_"};
        QCOMPARE(keys(call("MATRIZ", "QMV31510", p)), QStringList({"0001/00002/04"}));
    }

    void theRowsCarryTheApprovalStamps()
    {
        const QVariantList reply =
            call("MATRIZ", "QMV31510", parameters("_0002", "_000200001_", april, april, "T")).toList();
        ds::ClientDataSet rows("rows");
        rows.setData(reply[1].value<ds::DataPacket>());
        QCOMPARE(rows.RecordCount(), 1);
        QCOMPARE(rows.FieldByName("NMFILIAL").AsString(), QString("Filial Curitiba"));
        QCOMPARE(rows.FieldByName("NMSERVICO").AsString(), QString("Almoço"));
        QCOMPARE(rows.FieldByName("DTAPROCARDMATR").AsDateTime(), QDateTime(QDate(2026, 4, 2), QTime(14, 30)));
        QCOMPARE(rows.FieldByName("CDOPERAPROCARDMATR").AsString(), QString("MATRIZ"));
        QCOMPARE(rows.FieldByName("NMOPERADOR").AsString(), QString("Ana Souza (Matriz)"));
        // This stamp is of March although the report was asked for April: the month range tests
        // the menu's month, not the dates of its approvals.
        QCOMPARE(rows.FieldByName("DTAPROCARDFILI").AsDateTime(), QDateTime(QDate(2026, 3, 27), QTime(10, 15)));
    }

    void faultyParametersAreRefusedWithTheirName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariantList>("parameters");
        QTest::addColumn<QString>("error");
        const QVariantList good = parameters("T", "T", april, june, "T");
        // Copies the valid set and changes the value of one pair, keeping its name. With a single
        // fault in each row, the error expected can come from nothing else.
        const auto with = [&](int index, const QVariant &value) {
            QVariantList p = good;
            p[index] = QVariantList{p[index].toList()[0], value};
            return p;
        };
        QVariantList noBranches = good;
        noBranches.removeAt(1);
        QTest::newRow("unknown report") << "QMV99999" << good
                                        << "O servidor não tem a consulta do relatório 'QMV99999'.";
        QTest::newRow("missing branch list")
            << "QMV31510" << noBranches << "O relatório QMV31510 precisa do parâmetro L_FILIAL1.";
        // A null value is refused with the same words as a parameter that wasn't sent.
        QTest::newRow("null month") << "QMV31510" << with(5, QVariant())
                                    << "O relatório QMV31510 precisa do parâmetro P_DTMESAPROVINI.";
        // A date in text form is refused, not converted, even when it could be read as one.
        QTest::newRow("month as text") << "QMV31510" << with(6, "2026-06-01")
                                       << "O parâmetro P_DTMESAPROVFIN do relatório QMV31510 deve ser uma data.";
        QTest::newRow("list without its first _")
            << "QMV31510" << with(1, "0001_0002") << "Lista de filiais inválida: '0001_0002'.";
        // Five characters where a branch key has four.
        QTest::newRow("key too wide") << "QMV31510" << with(1, "_00001") << "Lista de filiais inválida: '_00001'.";
        // The two "_" in a row enclose a key of no characters. Index 3 is the second branch list,
        // so this also shows that both lists are checked.
        QTest::newRow("empty key") << "QMV31510" << with(3, "_0001__0002")
                                   << "Lista de filiais inválida: '_0001__0002'.";
        QTest::newRow("quote in a key") << "QMV31510" << with(2, "_0001'--_")
                                        << "Lista de serviços inválida: '_0001'--_'.";
        QTest::newRow("option neither S nor T")
            << "QMV31510" << with(7, "N") << "P_CARDAPROV deve ser 'S' ou 'T', veio 'N'.";
        // The valid set already ends with P_CARDAPROV as "T"; the ninth pair contradicts it, and
        // neither value is preferred.
        QTest::newRow("parameter twice") << "QMV31510" << (good + QVariantList{QVariantList{"P_CARDAPROV", "S"}})
                                         << "O parâmetro P_CARDAPROV do relatório QMV31510 veio duas vezes.";
        QTest::newRow("not pairs") << "QMV31510" << QVariantList{"L_FILIAL1", "T"}
                                   << "Os parâmetros do relatório QMV31510 não vieram como pares [nome, valor].";
    }

    void faultyParametersAreRefusedWithTheirName()
    {
        QFETCH(QString, code);
        QFETCH(QVariantList, parameters);
        QFETCH(QString, error);
        QCOMPARE(failure(call("MATRIZ", code, parameters)), error);
    }

    // Parts of every size join into the rows of the one call, in its order: each asked after the
    // last row received, the first with the count, until a part is short.
    void partsJoinIntoTheRowsOfTheOneCall_data()
    {
        QTest::addColumn<int>("limit");
        // The report has 90 rows. 7 ends on a short part of 6 and 89 on one of 1; 1, 30 and 90
        // divide the total evenly, so they need one more, empty part to end. 91 and 20000, the
        // largest limit accepted, get everything in one short part.
        for (int limit : {1, 7, 30, 89, 90, 91, 20000})
            QTest::newRow(qPrintable(QString::number(limit))) << limit;
    }
    void partsJoinIntoTheRowsOfTheOneCall()
    {
        QFETCH(int, limit);
        const QVariantList p = parameters("T", "T", april, june, "T");
        const QStringList whole = keys(call("MATRIZ", "QMV31510", p));
        QCOMPARE(whole.size(), 90);
        QStringList joined;
        QVariant after;
        // Limit 1 takes the most turns: 90 full parts and an empty one, numbered 0 to 90. A server
        // that kept sending the same rows would fail here instead of looping for ever.
        for (int parts = 0;; ++parts) {
            QVERIFY(parts <= whole.size());
            const QVariantList envelope = callPart(p, after, limit).toList();
            QVERIFY2(envelope.value(0).toBool(), qPrintable(envelope.value(1).toString()));
            const QVariantList reply = envelope[1].toList();
            // The count comes with the first part alone; in later ones its place holds a null.
            QCOMPARE(reply.value(1), parts == 0 ? QVariant(qint64(whole.size())) : QVariant());
            // The rows are put in an envelope of their own because keys expects them as the second
            // item, not inside a list there.
            const QStringList part = keys(QVariantList{true, reply[0]});
            QVERIFY(part.size() <= limit);
            joined << part;
            // Leaving here also keeps an empty part from the lines below, where its last row would
            // be -1. A part that goes on is full and so has at least one row.
            if (part.size() < limit)
                break;
            const ds::DataPacket rows = reply[0].value<ds::DataPacket>();
            const int last = rows.rowCount() - 1;
            // The key has the columns the rows are sorted by, in the same order, so the next part
            // can start right after it. The values are taken from the packet with their types, as
            // a month in text form would be refused.
            after = QVariantList{rows.value(last, rows.fieldIndex("CDFILIAL")),
                                 rows.value(last, rows.fieldIndex("CDSERVFILI")),
                                 rows.value(last, rows.fieldIndex("DTMESCARD"))};
        }
        QCOMPARE(joined, whole);
    }

    void aMalformedPartIsRefused_data()
    {
        QTest::addColumn<QVariant>("after");
        QTest::addColumn<QVariant>("limit");
        QTest::addColumn<QString>("error");
        const QString badLimit = "O limite de linhas de uma parte do relatório deve ser um número de 1 a 20000.";
        const QString badKey =
            "A chave de uma parte do relatório deve ser a lista [filial, serviço, mês] da última linha recebida.";
        // In the limit rows after is invalid, as for a first part, and in the key rows the limit
        // is a good 10, so each row has one fault. 0 and 20001 lie just outside the range.
        QTest::newRow("no limit") << QVariant() << QVariant() << badLimit;
        QTest::newRow("limit 0") << QVariant() << QVariant(qint64(0)) << badLimit;
        QTest::newRow("limit too large") << QVariant() << QVariant(qint64(20001)) << badLimit;
        QTest::newRow("limit as text") << QVariant() << QVariant("10") << badLimit;
        QTest::newRow("key of two") << QVariant(QVariantList{"0001", "00001"}) << QVariant(qint64(10)) << badKey;
        QTest::newRow("month as text") << QVariant(QVariantList{"0001", "00001", "04/2026"}) << QVariant(qint64(10))
                                       << badKey;
        QTest::newRow("key as text") << QVariant("0001") << QVariant(qint64(10)) << badKey;
    }
    void aMalformedPartIsRefused()
    {
        QFETCH(QVariant, after);
        QFETCH(QVariant, limit);
        QFETCH(QString, error);
        QCOMPARE(failure(callPart(parameters("T", "T", april, june, "T"), after, limit)), error);
    }

    // Unlike the keys of the lists, a group with a quote in it is not refused: it is compared as a
    // plain value, and no group has that name. Were it pasted into the SQL text, its OR would be
    // true for every row. A refusal would fail the test too, as keys would then return the error
    // line.
    void aGroupNamedInTheTextCannotWidenTheQuery()
    {
        const QVariantList p = parameters("T", "T", april, april, "T", "0000000001' OR '1'='1");
        QCOMPARE(keys(call("MATRIZ", "QMV31510", p)), QStringList{});
    }
};

QTEST_MAIN(TestReportModule)
#include "tst_reportmodule.moc"
