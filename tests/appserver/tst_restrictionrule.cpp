/*
 * Checks the rule that decides whether a menu's cost infringes its branch's contract, as a client
 * meets it through calls to a running server. Before each test a new server is filled with
 * branches that differ in restriction, limits and cost. A Peer logs in as MATRIZ, asks for the
 * verdict, and in some tests sends back a marked grid for approval. The verdict, the detailed
 * evaluation, the returned flag and the stamp left in CARDAPIO must then agree. Fixture rows and
 * calls share one date, so they name the same month.
 */
#include "platform/dataset/ClientDataSet.h"
#include "tests/appserver/Peer.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Sql.h"
#include "tests/support/StoredStamps.h"

#include <QtTest>

// Branches of the contract rule, each with one menu (service 00001) in today's month:
//   0001  not restricted, cost 30, no contract            -> never infringes
//   0002  restricted, at most 18 under 02, cost 20         -> infringes
//   0003  restricted, at most 18 under 02, cost 18         -> within (the limit itself is allowed)
//   0004  restricted, no contract at all                   -> infringes (contract data missing)
//   0005  restricted, at most 18 under 02, no cost         -> infringes (nothing to judge by)
//   0006  restricted, at most 25 under 01 and 18 under 02, cost 20 -> infringes (one of two)
//   0007  restricted, at most 25 under 01 and 22 under 02, cost 20 -> within both
//   0009  not one of MATRIZ's branches
class TestRestrictionRule : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    // Read once for the test object, so that the rows inserted and the dates sent agree even when
    // a run passes midnight.
    const QDate today = QDate::currentDate();
    qint64 month() const { return appserver::storedMonth(today); }

    // Operator, cost types, branches with their menus, then the limits. The tests count on these
    // exact codes and amounts.
    void fill()
    {
        appserver::Database &db = server->db();
        server->addOperator("MATRIZ", "Ana Matriz", true, "senha-matriz");
        sql(db, "INSERT INTO TIPOCUSTO VALUES ('01', 'Custo Padrão')");
        sql(db, "INSERT INTO TIPOCUSTO VALUES ('02', 'Custo Contratual')");
        sql(db, "INSERT INTO TIPOCUSTO VALUES ('03', 'Custo Orçado')");
        struct B {
            const char *code, *restricted;
            QVariant cost;
        };
        // A null that still has the type double. It goes into VLCUSTOREFEICAO for 0005, whose
        // limit of 18 then has nothing to be compared with.
        const QVariant noCost(QMetaType::fromType<double>());
        for (const B &b : {B{"0001", "N", 30.0}, B{"0002", "S", 20.0}, B{"0003", "S", 18.0}, B{"0004", "S", 20.0},
                           B{"0005", "S", noCost}, B{"0006", "S", 20.0}, B{"0007", "S", 20.0}, B{"0009", "N", 10.0}}) {
            sql(db, "INSERT INTO FILIAL VALUES (?, ?, NULL, '01', ?)",
                {b.code, QStringLiteral("Filial %1").arg(b.code), b.restricted});
            // 0009 gets a branch row, a service and a menu like the others, but no link to the
            // operator. A refusal about it can therefore come only from the missing link, not from
            // missing data.
            if (QString(b.code) != "0009")
                sql(db, "INSERT INTO FILIOPER VALUES ('MATRIZ', ?)", {b.code});
            sql(db, "INSERT INTO SERVFILI VALUES (?, '00001', 'Almoço')", {b.code});
            // The menu is ready to be decided: approved by its branch two days ago, with a
            // deadline five days ahead. DTAPROCARDMATR is not in the list and so stays null, which
            // the approval tests need as their starting point.
            sql(db,
                "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, "
                "VLCUSTOREFEICAO) VALUES (?, '00001', ?, ?, ?, ?)",
                {b.code, month(), appserver::storedStamp(today.addDays(-2), QTime(9, 0)),
                 appserver::storedStamp(today.addDays(5), QTime(23, 0)), b.cost});
        }
        // Type 02 decides in most rows: cost 20 is over 18 in 0002 and 0006, 18 equals 18 in 0003,
        // and 20 is under 22 in 0007. Type 01 allows 25 and is met in both branches that have it.
        // 0004 is restricted and left out on purpose, which makes it the case without contract
        // data.
        for (const auto &[branch, type, max] :
             {std::tuple{"0002", "02", 18.0}, std::tuple{"0003", "02", 18.0}, std::tuple{"0005", "02", 18.0},
              std::tuple{"0006", "01", 25.0}, std::tuple{"0006", "02", 18.0}, std::tuple{"0007", "01", 25.0},
              std::tuple{"0007", "02", 22.0}})
            sql(db, "INSERT INTO RESTRICAO VALUES (?, ?, ?)", {branch, type, max});
    }

    // The grid of one branch as the screen sends it, its row marked.
    static QVariant markedGrid(Peer &p, const QString &branch, const QDate &day)
    {
        // getDados answers with a list whose second item is the data packet. The row is marked in
        // this local copy only, and the server learns of it when the packet is sent back.
        ds::ClientDataSet set("cdsAprovCardMatr");
        set.setData(p.payload("getDados", {text(""), inOut("_" + branch + "_"), inOut("T"), date(day), text(p.op)})
                        .toList()[1]
                        .value<ds::DataPacket>());
        // Edit works on the current row. A branch has a single menu here, so marking that one row
        // marks the whole grid.
        set.Edit();
        set.FieldByName("IDMARCADO").setAsString("S");
        set.Post();
        return QVariant::fromValue(set.Data());
    }

    // The nine arguments of confirmar, in its order. The last one goes out as "S", so an "N" that
    // comes back was put there by the server.
    QVector<rpc::CallArgument> confirmArgs(const QString &branch, const QVariant &grid, const QString &costType)
    {
        return {text(""),       inOut("_" + branch + "_"), inOut("T"),    date(today),
                text("MATRIZ"), variant(QVariant()),       variant(grid), text(costType),
                inOut("S")};
    }

    QString approvalOf(const QString &branch)
    {
        // A menu not yet approved reads as an empty text. A menu that is not found reads as "?",
        // so a wrong branch code cannot pass for an unapproved menu.
        SqlRows q(server->db(), "SELECT DTAPROCARDMATR FROM CARDAPIO WHERE CDFILIAL = ?", {branch});
        const QString stamp = q.next() ? isoOf(q.value(0)) : QString("?");
        q.finish();
        return stamp;
    }

private slots:
    // QtTest calls this before each data row too, so an approval or UPDATE made by one row never
    // reaches the next.
    void init()
    {
        server = std::make_unique<ServerFixture>();
        fill();
    }
    void cleanup() { server.reset(); }

    void oneRuleForTheCheckAndTheApproval_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("infringes");
        QTest::newRow("not restricted") << "0001" << false;
        QTest::newRow("over its limit") << "0002" << true;
        QTest::newRow("at its limit") << "0003" << false;
        QTest::newRow("no contract data") << "0004" << true;
        QTest::newRow("menu without a cost") << "0005" << true;
        QTest::newRow("over one of two limits") << "0006" << true;
        QTest::newRow("within both limits") << "0007" << false;
    }

    // Whatever cost type the screen sends with the approval, the outcome is the one GetRestricoes
    // gave for the row.
    void oneRuleForTheCheckAndTheApproval()
    {
        QFETCH(QString, branch);
        QFETCH(bool, infringes);
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        // The short verdict is asked first, then the evaluation of the same menu, and the two must
        // agree before the approval is tried.
        QCOMPARE(p.payload("GetRestricoes", {inOut(branch), inOut("00001"), date(today)}), QVariant(infringes));
        const QVariantList evaluation =
            p.payload("getRestricoesCardapio", {text(branch), text("00001"), date(today)}).toList();
        // The first item tells whether the branch is restricted at all. In this test's data 0001
        // is the only one that is not.
        QCOMPARE(evaluation[0], QVariant(branch != "0001"));
        QCOMPARE(evaluation[1], QVariant(infringes));
        // 01 to 03 are registered types and the last one is empty. 0002 must stay refused under 01
        // as well, although its contract limits only type 02.
        for (const QString costType : {"01", "02", "03", ""}) {
            // Each pass starts from an unapproved menu. Without this, 0001 would still carry the
            // stamp of the first pass, and the later passes would prove nothing.
            sql(server->db(), "UPDATE CARDAPIO SET DTAPROCARDMATR = NULL");
            const QVariantList reply =
                p.payload("confirmar", confirmArgs(branch, markedGrid(p, branch, today), costType)).toList();
            QCOMPARE(reply[2].toString(), QString(infringes ? "S" : "N"));
            // An infringing menu must keep its empty stamp, and a menu within its limits must have
            // received one.
            QCOMPARE(approvalOf(branch).isEmpty(), infringes);
        }
    }

    // The flag tells of menus left unapproved by their restrictions, and only of those the call
    // would have approved: an infringing menu the call did not decide (approved already, past its
    // deadline, not approved by its branch) leaves it "N".
    void theRestrictionFlagTellsOnlyOfMenusTheCallDecides_data()
    {
        QTest::addColumn<QString>("column"); // of the infringing menu 0002/00001, set to `value`
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("flag");
        // One stamp serves two cases: as an approval it is already given, as a deadline it has
        // already passed.
        const qint64 yesterday = appserver::storedStamp(today.addDays(-1), QTime(23, 59));
        QTest::newRow("one to approve") << "" << QVariant() << "S";
        QTest::newRow("approved already") << "DTAPROCARDMATR" << QVariant(yesterday) << "N";
        QTest::newRow("past its deadline") << "DTLIMAPROVMATR" << QVariant(yesterday) << "N";
        QTest::newRow("not approved by its branch") << "DTAPROCARDFILI" << QVariant(noStamp()) << "N";
    }

    void theRestrictionFlagTellsOnlyOfMenusTheCallDecides()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, flag);
        // A column name cannot be a bound value, so it is joined into the statement; it comes from
        // the table above. The row with an empty name leaves the menu as filled.
        if (!column.isEmpty())
            sql(server->db(), "UPDATE CARDAPIO SET " + column + " = ? WHERE CDFILIAL = '0002'", {value});
        const QString before = approvalOf("0002");
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        // The plain call keeps the whole reply, since the flag is checked in two places: inside
        // the result and among the in-out arguments.
        const rpc::CallResult reply = p.call("confirmar", confirmArgs("0002", markedGrid(p, "0002", today), "02"));
        const QVariantList envelope = reply.result.toList();
        QVERIFY2(envelope.value(0).toBool(), qPrintable(envelope.value(1).toString()));
        QCOMPARE(envelope[1].toList()[2].toString(), flag);
        // Positions count from zero, so 8 is the ninth and last argument.
        QCOMPARE(reply.inOut.last(), (QPair<int, QString>{8, flag}));
        // For the menu approved already, this shows that yesterday's stamp was not replaced by a
        // new one.
        QCOMPARE(approvalOf("0002"), before);
    }

    void anUnknownCostTypeIsRefusedAndNothingIsWritten()
    {
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        const QString error = p.failure("confirmar", confirmArgs("0001", markedGrid(p, "0001", today), "99"));
        QCOMPARE(error, QString("Tipo de custo '99' não cadastrado."));
        QCOMPARE(approvalOf("0001"), QString());
        // The same call with a registered type goes through, so the refusal above was due to the
        // cost type alone.
        QVERIFY(p.failure("confirmar", confirmArgs("0001", markedGrid(p, "0001", today), "01")).isEmpty());
        QVERIFY(!approvalOf("0001").isEmpty());
    }

    void onlyTheOperatorsBranchesCanBeAskedAbout()
    {
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        QCOMPARE(p.failure("GetRestricoes", {inOut("0009"), inOut("00001"), date(today)}),
                 QString("A filial '0009' não é uma das filiais do operador MATRIZ."));
        // An empty failure means that the call succeeded. Asking about 0001 right after shows that
        // the refusal concerns the branch and not the method or its arguments.
        QVERIFY(p.failure("GetRestricoes", {inOut("0001"), inOut("00001"), date(today)}).isEmpty());
        QCOMPARE(p.failure("getRestricoesCardapio", {text("0009"), text("00001"), date(today)}),
                 QString("A filial '0009' não é uma das filiais do operador MATRIZ."));
        QVERIFY(p.failure("getRestricoesCardapio", {text("0001"), text("00001"), date(today)}).isEmpty());
    }

    // Each restriction of the contract with what it allows, what the menu has and whether it is
    // infringed (CDTIPOCUSTO NMTIPOCUSTO VLCUSTOMAX VLCUSTOREFEICAO IDINFRINGE).
    void theEvaluationShowsEachRestriction_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QStringList>("rows");
        // Unrestricted and without contract data both give no rows. What tells them apart is the
        // first two items of the evaluation, checked in the test of the verdict.
        QTest::newRow("not restricted") << "0001" << QStringList{};
        QTest::newRow("no contract data") << "0004" << QStringList{};
        QTest::newRow("menu without a cost") << "0005" << QStringList{"02 Custo Contratual 18 null S"};
        QTest::newRow("over one of two limits")
            << "0006" << QStringList{"01 Custo Padrão 25 20 N", "02 Custo Contratual 18 20 S"};
        QTest::newRow("at its limit") << "0003" << QStringList{"02 Custo Contratual 18 18 N"};
    }
    void theEvaluationShowsEachRestriction()
    {
        QFETCH(QString, branch);
        QFETCH(QStringList, rows);
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        const QVariantList evaluation =
            p.payload("getRestricoesCardapio", {text(branch), text("00001"), date(today)}).toList();
        ds::ClientDataSet set;
        set.setData(evaluation[2].value<ds::DataPacket>());
        QStringList shown;
        // Rows are compared in the order the server sent them, so the order of the cost types is
        // checked too.
        for (set.First(); !set.Eof(); set.Next()) {
            QStringList cells;
            // Null is asked for first, so that a missing cost shows as "null" and not as whatever
            // text an empty field gives.
            for (const char *f : {"CDTIPOCUSTO", "NMTIPOCUSTO", "VLCUSTOMAX", "VLCUSTOREFEICAO", "IDINFRINGE"})
                cells << (set.FieldByName(f).IsNull() ? QString("null") : set.FieldByName(f).AsString());
            shown << cells.join(' ');
        }
        QCOMPARE(shown, rows);
    }

    void aMenuOfAnotherMonthHasNoCostToJudgeBy()
    {
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        // The fixture has menus in today's month only. 0003 is within its limit there, 18 against
        // 18, but three months on it has no cost and so infringes. 0001 is not restricted and
        // stays free in either month.
        const QDate other = today.addMonths(3);
        QCOMPARE(p.payload("GetRestricoes", {inOut("0003"), inOut("00001"), date(other)}), QVariant(true));
        QCOMPARE(p.payload("GetRestricoes", {inOut("0001"), inOut("00001"), date(other)}), QVariant(false));
    }
};

// The .moc include has to follow the class: a Q_OBJECT class declared in a .cpp gets its
// meta-object code from there.
QTEST_MAIN(TestRestrictionRule)
#include "tst_restrictionrule.moc"
