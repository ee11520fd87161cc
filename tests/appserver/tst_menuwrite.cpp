// A write run on the menus a read hands on: on SQLite the read settles it and the writes run
// after the read; on PostgreSQL each runs at once and its statement's condition decides.

#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/MenuStore.h"
#include "appserver/Stamps.h"
#include "tests/appserver/MedicaoApproval.h"
#include "tests/support/BackEnds.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Sql.h"

#include <QtTest>
#include <stdexcept>

using namespace appserver;

class TestMenuWrite : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    std::unique_ptr<ServerFixture> server;

private slots:
    void initTestCase_data() { addBackEndRows(); }

    void init()
    {
        SKIP_UNLESS_ROW_BACK_END_RUNS(postgres);
        server = std::make_unique<ServerFixture>(rowDatabaseUrl(postgres));
        // One branch of five menus; the first is approved already.
        fillLargeMonth(server->db(), 1, QDate::currentDate(), "MEDICAO", "senha-medicao");
        sql(server->db(), "UPDATE CARDAPIO SET DTAPROCARDMATR = 1, CDOPERAPROCARDMATR = 'MATRIZ' "
                          "WHERE CDSERVFILI = (SELECT MIN(CDSERVFILI) FROM CARDAPIO)");
    }

    void cleanup() { server.reset(); }

    void aWriteChangesTheMenusItsConditionKeeps_data()
    {
        QTest::addColumn<bool>("readRight"); // whether the caller's reading of the condition is the statement's
        QTest::newRow("the read agrees with the statement") << true;
        QTest::newRow("the read takes the approved menu for one to approve") << false;
    }

    // The caller approves the menus not yet approved. Reading a row wrong is a fault of the
    // caller: on SQLite the writes refuse at the end and the transaction stores none of them; on
    // PostgreSQL the statement's condition has already kept the approved menu out.
    void aWriteChangesTheMenusItsConditionKeeps()
    {
        QFETCH_GLOBAL(bool, onPostgres);
        QFETCH(bool, readRight);
        const Database &db = server->db();
        const MenuFilter filter{"MEDICAO", {}, storedMonth(QDate::currentDate()), {true, {}}, {true, {}}};
        int changed = 0, afterEach = 0;
        bool refused = false;
        {
            Transaction t(db);
            const std::unique_ptr<MenuStore> store = MenuStore::open(db);
            const MenuChange approve = medicaoApproval();
            const MarkedMenus marked{
                [&](const StatementRun &row) { return std::optional<bool>(!readRight || row.isNull(Approval)); },
                [&](const StatementRun &, bool written, const MenuApproval &) { changed += written; }, [] {},
                [&] { ++afterEach; }};
            try {
                store->writeMarked(filter, 5, approve, marked);
                t.commit();
            } catch (const std::runtime_error &e) {
                refused = true;
                QVERIFY2(QString::fromUtf8(e.what()).contains("não atende mais à condição"), e.what());
            }
        }
        const bool settledByTheRead = !onPostgres;
        QCOMPARE(changed, settledByTheRead && !readRight ? 5 : 4);
        QCOMPARE(refused, settledByTheRead && !readRight);
        if (!refused)
            QCOMPARE(afterEach, 4); // after each write that changed a menu
        const int stored = refused ? 0 : 4;
        SqlRows written(db,
                        "SELECT COUNT(*) FROM CARDAPIO WHERE CDOPERAPROCARDMATR = 'MEDICAO' AND DTAPROCARDMATR = 2");
        QVERIFY(written.next());
        QCOMPARE(written.value(0).toInt(), stored);
        SqlRows kept(db, "SELECT COUNT(*) FROM CARDAPIO WHERE CDOPERAPROCARDMATR = 'MATRIZ' AND DTAPROCARDMATR = 1");
        QVERIFY(kept.next());
        QCOMPARE(kept.value(0).toInt(), 1); // the approval that came first stays
    }
};

QTEST_GUILESS_MAIN(TestMenuWrite)
#include "tst_menuwrite.moc"
