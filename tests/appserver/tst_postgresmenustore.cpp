// The menu store's writes on PostgreSQL, by batches: the menus of a call across a batch's end,
// one of them decided by another writer between the read and the write, and the history of a
// call in one statement.

#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/MenuStore.h"
#include "appserver/PostgresMenuStore.h"
#include "appserver/Stamps.h"
#include "contracts/AprovCardMatrContract.h"
#include "tests/appserver/MedicaoApproval.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/ServerFixture.h"

#include <QtTest>
#include <memory>

using namespace appserver;
namespace gridField = contracts::aprovCardMatr::gridField;

class TestPostgresMenuStore : public QObject {
    Q_OBJECT

    static constexpr int Batch = 4;          // of the store under test: a few menus reach its end
    static constexpr int Marked = Batch + 1; // the last alone in a batch
    // Menus unmarked after them, and enough for a grid read a block of rows at a time to take
    // more than one.
    static constexpr int Branches = 61;
    std::unique_ptr<PostgresCluster> cluster;
    std::unique_ptr<ServerFixture> server;

    static QByteArray keyOf(const StatementRun &row)
    {
        return row.text(Branch).toByteArray() + '/' + row.text(Service).toByteArray();
    }

    // The menu at `index` of the grid's order.
    QByteArrayList menuAt(int index)
    {
        StatementRun q(server->db(), "SELECT CDFILIAL, CDSERVFILI FROM CARDAPIO ORDER BY 1, 2 OFFSET ? LIMIT 1");
        q.bind(0, qint64(index));
        if (!q.next())
            return {};
        return {q.text(0).toByteArray(), q.text(1).toByteArray()};
    }

    qint64 countOf(const QString &sql)
    {
        StatementRun q(server->db(), sql);
        return q.next() ? q.integer(0) : -1;
    }

private slots:
    void init()
    {
        if (!cluster)
            cluster = std::make_unique<PostgresCluster>();
        if (cluster->url().isEmpty())
            QSKIP(qPrintable("PostgreSQL unavailable: " + cluster->why()));
        server = std::make_unique<ServerFixture>(cluster->url());
        fillLargeMonth(server->db(), Branches, QDate::currentDate(), "MEDICAO", "senha-medicao");
        const QByteArrayList first = menuAt(0);
        StatementRun approved(server->db(), "UPDATE CARDAPIO SET DTAPROCARDMATR = 1, CDOPERAPROCARDMATR = 'MATRIZ' "
                                            "WHERE CDFILIAL = ? AND CDSERVFILI = ?");
        approved.bind(0, QByteArrayView(first[0]));
        approved.bind(1, QByteArrayView(first[1]));
        approved.exec();
    }

    void cleanup() { server.reset(); }

    // The first menu was approved before the read; the last marked one, alone in the second
    // batch, by another writer after the read. Neither changes; both show what is stored now.
    void aWriteAcrossBatchesKeepsWhatOthersDecided()
    {
        const Database &db = server->db();
        const QByteArrayList last = menuAt(Marked - 1);
        Database other(DatabaseConfig{{}, cluster->url()});
        QByteArrayList named, learned;
        int changed = 0, afterEach = 0;
        ds::DataPacket grid;
        {
            Transaction t(db);
            const PostgresMenuStore store(db, Batch);
            const MenuChange approve = medicaoApproval();
            const MarkedMenus marked{
                [&](const StatementRun &row) -> std::optional<bool> {
                    if (named.isEmpty()) { // the read is over: another writer decides on a menu
                        StatementRun decide(other, "UPDATE CARDAPIO SET DTAPROCARDMATR = 3, CDOPERAPROCARDMATR = "
                                                   "'OUTRO' WHERE CDFILIAL = ? AND CDSERVFILI = ?");
                        decide.bind(0, QByteArrayView(last[0]));
                        decide.bind(1, QByteArrayView(last[1]));
                        decide.exec();
                    }
                    if (named.size() == Marked)
                        return std::nullopt;
                    named << keyOf(row);
                    return row.isNull(Approval);
                },
                [&](const StatementRun &row, bool written, const MenuApproval &kept) {
                    learned << keyOf(row);
                    changed += written;
                    if (!written)
                        QCOMPARE(kept.approverCode, QByteArray(learned.size() == 1 ? "MATRIZ" : "OUTRO"));
                },
                [] {}, [&] { ++afterEach; }};
            grid = store.writeMarked(MenuFilter{"MEDICAO", {}, storedMonth(QDate::currentDate()), {true, {}}, {true, {}}},
                                     Branches * 5, approve, marked);
            t.commit();
        }
        QCOMPARE(named.size(), Marked);
        QCOMPARE(learned, named); // each menu learned of, in the order named
        QCOMPARE(changed, Marked - 2);
        QCOMPARE(afterEach, Marked - 2);
        QCOMPARE(grid.rowCount(), Branches * 5);
        const int code = grid.fieldIndex(gridField::ApproverCode);
        for (int r = 0; r < grid.rowCount(); ++r) {
            const QString expected = r == 0 ? "MATRIZ" : r == Marked - 1 ? "OUTRO" : r < Marked ? "MEDICAO" : "";
            QCOMPARE(grid.value(r, code).toString(), expected);
        }
        QCOMPARE(countOf("SELECT COUNT(*) FROM CARDAPIO WHERE CDOPERAPROCARDMATR = 'MEDICAO' AND DTAPROCARDMATR = 2"),
                 qint64(Marked - 2));
        QCOMPARE(countOf("SELECT COUNT(*) FROM CARDAPIO WHERE CDOPERAPROCARDMATR = 'OUTRO' AND DTAPROCARDMATR = 3"),
                 qint64(1));
    }

    // A month's grid, read a column at a time from the rows PostgreSQL hands whole, holds what
    // the same rows appended one by one hold: empty and missing observations as Null, a missing
    // approver's name as Null, accents as stored, and only the rows a selection keeps.
    void aMonthsGridHoldsWhatItsRowsOneByOneHold()
    {
        const Database &db = server->db();
        const QByteArrayList second = menuAt(1), third = menuAt(260), sixth = menuAt(5), eighth = menuAt(300);
        const auto set = [&](const char *sql, const QByteArrayList &menu) {
            StatementRun q(db, QString::fromUtf8(sql) + " WHERE CDFILIAL = ? AND CDSERVFILI = ?");
            q.bind(0, QByteArrayView(menu[0]));
            q.bind(1, QByteArrayView(menu[1]));
            q.exec();
        };
        set("UPDATE CARDAPIO SET DSOBSAPROCARDMATR = ''", second);
        set("UPDATE CARDAPIO SET DSOBSAPROCARDMATR = 'Sem \"ação\"', NMOPERADOR = 'Operação'", third);
        set("UPDATE CARDAPIO SET DTAPROCARDFILI = NULL", eighth);
        const std::unique_ptr<MenuStore> store = MenuStore::open(db);
        const qint64 month = storedMonth(QDate::currentDate());
        const MenuFilter every{"MEDICAO", {}, month, {true, {}}, {true, {}}};
        const MenuFilter two{
            "MEDICAO",
            {},
            month,
            {false, {QString::fromUtf8(sixth[0]), QString::fromUtf8(eighth[0])}},
            {false, {QString::fromUtf8(sixth[0] + sixth[1]), QString::fromUtf8(eighth[0] + eighth[1])}}};
        for (const auto &[filter, rows] : {std::pair(every, Branches * 5), std::pair(two, 2)}) {
            MenuGridBuilder oneByOne;
            store->eachMenu(filter, [&](const StatementRun &row) { oneByOne.append(row); });
            const ds::DataPacket expected = oneByOne.finish(), grid = store->grid(filter);
            QCOMPARE(grid.rowCount(), rows);
            QCOMPARE(grid.fields(), expected.fields());
            for (int r = 0; r < grid.rowCount(); ++r)
                QCOMPARE(grid.row(r).current, expected.row(r).current);
        }
        const ds::DataPacket grid = store->grid(every);
        QVERIFY(grid.value(1, grid.fieldIndex(gridField::Observation)).isNull());
        QCOMPARE(grid.value(260, grid.fieldIndex(gridField::Observation)), QVariant(QString("Sem \"ação\"")));
        QCOMPARE(grid.value(260, grid.fieldIndex(gridField::ApproverName)), QVariant(QString("Operação")));
        QVERIFY(grid.value(300, grid.fieldIndex(gridField::BranchApproval)).isNull());
        QVERIFY(grid.value(0, grid.fieldIndex(gridField::ApproverName)).isNull());
        QCOMPARE(grid.value(0, grid.fieldIndex(gridField::ApproverCode)), QVariant(QString("MATRIZ")));
        QCOMPARE(grid.value(0, grid.fieldIndex(gridField::Marked)), QVariant(QString("N")));

        // A write's reply shows the approval it left on the menus it changed, in any block of
        // rows, and every other menu as read.
        const QSet<QByteArray> toApprove{third[0] + '/' + third[1], eighth[0] + '/' + eighth[1]};
        ds::DataPacket written;
        {
            Transaction t(db);
            const MarkedMenus marked{[&](const StatementRun &row) -> std::optional<bool> {
                                         return toApprove.contains(keyOf(row)) ? std::optional<bool>(true)
                                                                               : std::nullopt;
                                     },
                                     [](const StatementRun &, bool, const MenuApproval &) {}, [] {}, [] {}};
            written = store->writeMarked(every, Branches * 5, medicaoApproval(), marked);
            t.commit();
        }
        QCOMPARE(written.rowCount(), grid.rowCount());
        const int code = grid.fieldIndex(gridField::ApproverCode), stamp = grid.fieldIndex(gridField::Approval);
        for (int r = 0; r < grid.rowCount(); ++r) {
            if (r == 260 || r == 300) {
                QCOMPARE(written.value(r, code), QVariant(QString("MEDICAO")));
                QCOMPARE(written.value(r, stamp), QVariant(ds::unpackDateTime(2))); // the change's stamp as stored
            } else {
                QCOMPARE(written.row(r).current, grid.row(r).current);
            }
        }
    }

    // Texts go into the history as they are, quotes and backslashes too; no observation is Null.
    void theHistoryKeepsEveryDecision()
    {
        const Database &db = server->db();
        const QByteArrayList first = menuAt(0), second = menuAt(1);
        const QByteArray said = "Diz \"sim\", \\ não {ou} 'talvez'";
        const std::unique_ptr<MenuStore> store = MenuStore::open(db);
        store->appendHistory({{first[0], first[1], 7, said}, {second[0], second[1], 7, {}}}, "A", "MEDICAO", 99);
        StatementRun q(db, "SELECT CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, CDOPERADOR, DTACAO, DSOBSAPROCARDMATR "
                           "FROM HISTAPROCARDMATR ORDER BY CDFILIAL, CDSERVFILI");
        const QByteArrayList menus[] = {first, second};
        for (int m = 0; m < 2; ++m) {
            QVERIFY(q.next());
            QCOMPARE(q.text(0).toByteArray(), menus[m][0]);
            QCOMPARE(q.text(1).toByteArray(), menus[m][1]);
            QCOMPARE(q.integer(2), qint64(7));
            QCOMPARE(q.text(3), QByteArrayView("A"));
            QCOMPARE(q.text(4), QByteArrayView("MEDICAO"));
            QCOMPARE(q.integer(5), qint64(99));
            QCOMPARE(q.isNull(6), m == 1);
            if (m == 0)
                QCOMPARE(q.text(6), QByteArrayView(said));
        }
        QVERIFY(!q.next());
    }
};

QTEST_GUILESS_MAIN(TestPostgresMenuStore)
#include "tst_postgresmenustore.moc"
