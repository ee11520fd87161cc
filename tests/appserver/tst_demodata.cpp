#include "appserver/DemoData.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/appserver/Peer.h"
#include "tests/support/ServerFixture.h"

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
        QSqlQuery q = empty.db().exec("SELECT COUNT(*) FROM FILIAL");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void largeMonthPastTenThousandBranchesKeepsCodesDistinctAndNarrow()
    {
        ServerFixture big;
        appserver::fillLargeMonth(big.db(), 10002, today, "MEDICAO", "senha");
        QSqlQuery q =
            big.db().exec("SELECT COUNT(DISTINCT CDFILIAL), MAX(LENGTH(CDFILIAL)), MAX(CDFILIAL) FROM CARDAPIO");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 10002);
        QCOMPARE(q.value(1).toInt(), 4);
        QCOMPARE(q.value(2).toString(), QString("A002"));
    }
};

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
