#include "appserver/ContractRule.h"
#include "appserver/DemoData.h"
#include "appserver/DemoHistory.h"
#include "appserver/Stamps.h"
#include "appserver/StatementRun.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/appserver/Peer.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Sql.h"

#include <QtTest>

// What the demo company lets a person try on the approval screen, group by group, in this
// month's grid with all branches and services: menus the head office may approve, and menus of a
// restricted branch that the contract check refuses (the question and the restrictions screen).
class TestDemoData : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    const QDate today = QDate::currentDate();

private slots:
    void init()
    {
        server = std::make_unique<ServerFixture>();
        appserver::fillDemoData(server->db(), {{"MATRIZ", "senha-matriz"}, {"FILIAL01", "senha-filial"}}, today);
    }
    void cleanup() { server.reset(); }

    void everyGroupShowsApprovableAndRefusedMenus_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("Região Sul") << "0000000001";
        QTest::newRow("Região Sudeste") << "0000000002";
        QTest::newRow("Região Nordeste") << "NE";
    }
    void everyGroupShowsApprovableAndRefusedMenus()
    {
        QFETCH(QString, group);
        Peer p(server->port(), "MATRIZ", "senha-matriz");
        ds::ClientDataSet grid("cdsAprovCardMatr");
        grid.setData(p.payload("getDados", {text(group), inOut("T"), inOut("T"), date(today), text(p.op)})
                         .toList()[1]
                         .value<ds::DataPacket>());
        int approvable = 0;
        QStringList refused;
        for (grid.First(); !grid.Eof(); grid.Next()) {
            if (grid.FieldByName("DTAPROCARDFILI").IsNull() || !grid.FieldByName("DTAPROCARDMATR").IsNull())
                continue; // not ready for the head office, or approved already
            ++approvable;
            if (grid.FieldByName("IDRESTRAPROVCARD").AsString() != "S")
                continue;
            QString branch = grid.FieldByName("CDFILIAL").AsString();
            QString service = grid.FieldByName("CDSERVFILI").AsString();
            if (p.payload("GetRestricoes", {inOut(branch), inOut(service), date(today)}).toBool())
                refused << branch + "/" + service;
        }
        QVERIFY(approvable > refused.size());
        QVERIFY2(!refused.isEmpty(), "no menu of a restricted branch infringes its contract");
    }

    // The years before the current months hold a menu of every branch service each month, with
    // the decisions the server would have taken and recorded: a menu the head office approved was
    // approved by its branch first, by MATRIZ under his registered name, to the second, by its
    // deadline and within its contract; its history alternates approvals and withdrawals and ends
    // in that approval, to the millisecond within the same second, with the observation the menu
    // keeps. A menu the head office never approved has no history.
    void theHistoryIsAsTheServerWouldHaveWrittenIt()
    {
        using appserver::StatementRun;
        const appserver::Database &db = server->db();
        const qint64 current = appserver::storedMonth(today.addMonths(-1));
        const QDate start = appserver::demoHistoryStart(today);
        const int months = (today.year() - start.year()) * 12 + today.month() - start.month() - 1;

        struct Entry {
            QByteArray action, operatorCode, observation;
            qint64 at;
        };
        QHash<QByteArray, QList<Entry>> history;
        StatementRun h(db, "SELECT CDFILIAL || CDSERVFILI || DTMESCARD, IDACAO, CDOPERADOR, DTACAO, DSOBSAPROCARDMATR "
                           "FROM HISTAPROCARDMATR WHERE DTMESCARD < ? ORDER BY DTACAO");
        h.bind(0, current);
        while (h.next())
            history[h.text(0).toByteArray()].push_back(
                {h.text(1).toByteArray(), h.text(2).toByteArray(), h.text(4).toByteArray(), h.integer(3)});

        appserver::ContractRule contract(db);
        StatementRun name(db, "SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?");
        name.bind(0, QString("MATRIZ"));
        QVERIFY(name.next());
        const QString approverName = name.string(0);
        StatementRun menus(db,
                           "SELECT CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, DTAPROCARDMATR, "
                           "CDOPERAPROCARDMATR, NMOPERADOR, DSOBSAPROCARDMATR, CDFILIAL || CDSERVFILI || DTMESCARD "
                           "FROM CARDAPIO WHERE DTMESCARD < ?");
        menus.bind(0, current);
        int rows = 0, approved = 0, withdrawn = 0, refusedByContract = 0;
        QSet<qint64> monthsSeen;
        while (menus.next()) {
            ++rows;
            monthsSeen.insert(menus.integer(2));
            const QList<Entry> entries = history.take(menus.text(9).toByteArray());
            const bool infringes = contract.judge(menus.text(0), menus.text(1), menus.integer(2)).infringes();
            const QString menu = menus.string(0) + "/" + menus.string(1) + "/" +
                                 appserver::wallClock(menus.integer(2)).toString("MM/yyyy");
            if (menus.isNull(5)) {
                QVERIFY2(entries.isEmpty(), qPrintable(menu));
                refusedByContract += !menus.isNull(3) && infringes;
                continue;
            }
            ++approved;
            const qint64 stamp = menus.integer(5);
            QVERIFY2(!menus.isNull(3) && menus.integer(3) < stamp && stamp <= menus.integer(4), qPrintable(menu));
            QVERIFY2(stamp % 1000 == 0, qPrintable(menu));
            QCOMPARE(menus.string(6), QString("MATRIZ"));
            QCOMPARE(menus.string(7), approverName);
            QVERIFY2(!infringes, qPrintable(menu));
            QVERIFY2(entries.size() % 2 == 1, qPrintable(menu));
            for (int i = 0; i < entries.size(); ++i) {
                QCOMPARE(entries[i].action, QByteArray(i % 2 == 0 ? "A" : "C"));
                QCOMPARE(entries[i].operatorCode, QByteArray("MATRIZ"));
                QVERIFY2(entries[i].at > menus.integer(3) && entries[i].at <= stamp + 999, qPrintable(menu));
            }
            QCOMPARE(entries.back().at / 1000, stamp / 1000);
            QCOMPARE(entries.back().observation, menus.text(8).toByteArray());
            withdrawn += entries.size() / 2;
        }
        QCOMPARE(monthsSeen.size(), months);
        QCOMPARE(rows, months * 30);
        QVERIFY2(history.isEmpty(), "history entries of menus that are not the history's");
        QVERIFY(approved > rows / 2);
        QVERIFY(withdrawn > 0);
        QVERIFY(refusedByContract > 0);
    }

    // Every approval of the head office, in the current months as in the years before them, has
    // the history entry that recorded it: an approval by its operator within the same second.
    void everyApprovalOfTheHeadOfficeHasItsHistory()
    {
        SqlRows unrecorded(server->db(),
                           "SELECT COUNT(*) FROM CARDAPIO c WHERE c.DTAPROCARDMATR IS NOT NULL AND NOT EXISTS ("
                           "SELECT 1 FROM HISTAPROCARDMATR h WHERE h.CDFILIAL = c.CDFILIAL AND "
                           "h.CDSERVFILI = c.CDSERVFILI AND h.DTMESCARD = c.DTMESCARD AND h.IDACAO = 'A' AND "
                           "h.CDOPERADOR = c.CDOPERAPROCARDMATR AND h.DTACAO / 1000 = c.DTAPROCARDMATR / 1000)");
        QVERIFY(unrecorded.next());
        QCOMPARE(unrecorded.value(0).toInt(), 0);
        SqlRows lastMonth(server->db(), "SELECT COUNT(*) FROM CARDAPIO WHERE DTMESCARD = ? AND DTAPROCARDMATR IS NOT NULL",
                          {appserver::storedMonth(today.addMonths(-1))});
        QVERIFY(lastMonth.next());
        QVERIFY(lastMonth.value(0).toInt() > 0); // the current months' approvals are among those checked
    }

    // The large month's branch codes stay within the data model's four characters, each its own
    // and in ascending order, past the 9,999 that digits alone give.
    void largeMonthBranchCodesFitTheirField_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("code");
        QTest::newRow("first") << 1 << "0001";
        QTest::newRow("last of digits") << 9999 << "9999";
        QTest::newRow("first with a letter") << 10000 << "A000";
        QTest::newRow("last digit of the letter's first place") << 10035 << "A00Z";
        QTest::newRow("carry") << 10036 << "A010";
        QTest::newRow("next letter") << 10000 + 36 * 36 * 36 << "B000";
        QTest::newRow("last") << appserver::largeMonthBranchLimit() << "ZZZZ";
    }
    void largeMonthBranchCodesFitTheirField()
    {
        QFETCH(int, n);
        QFETCH(QString, code);
        QCOMPARE(appserver::largeMonthBranchCode(n), code);
        if (n > 1)
            QVERIFY(appserver::largeMonthBranchCode(n - 1).toLatin1() < code.toLatin1());
    }

    void largeMonthBeyondItsCodesIsRefusedWritingNothing_data()
    {
        QTest::addColumn<int>("branches");
        QTest::newRow("none") << 0;
        QTest::newRow("one past the last code") << appserver::largeMonthBranchLimit() + 1;
    }
    void largeMonthBeyondItsCodesIsRefusedWritingNothing()
    {
        QFETCH(int, branches);
        ServerFixture empty;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 appserver::fillLargeMonth(empty.db(), branches, today, "MEDICAO", "senha"));
        SqlRows q(empty.db(), "SELECT COUNT(*) FROM FILIAL");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void largeMonthPastTenThousandBranchesKeepsCodesDistinctAndNarrow()
    {
        ServerFixture big;
        appserver::fillLargeMonth(big.db(), 10002, today, "MEDICAO", "senha");
        SqlRows q(big.db(), "SELECT COUNT(DISTINCT CDFILIAL), MAX(LENGTH(CDFILIAL)), MAX(CDFILIAL) FROM CARDAPIO");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 10002);
        QCOMPARE(q.value(1).toInt(), 4);
        QCOMPARE(q.value(2).toString(), QString("A002"));
    }
};

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
