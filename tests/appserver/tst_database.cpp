#include "Database.h"
#include "PostgresCluster.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <thread>

using appserver::Database;

// Kept statements: prepared once per thread and text, bound by position, always current.
class TestDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;

    appserver::DatabaseConfig config() const
    {
        QFETCH_GLOBAL(bool, onPostgres);
        return {dir->filePath("server.sqlite"), onPostgres ? postgres->url() : QString()};
    }

    int count(const QString &sql, const QVariantList &values)
    {
        QSqlQuery &q = db->statement(sql);
        Database::run(q, values);
        const int n = q.next() ? q.value(0).toInt() : -1;
        q.finish();
        return n;
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("onPostgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }

    void init()
    {
        QFETCH_GLOBAL(bool, onPostgres);
        if (onPostgres) {
            if (!postgres)
                postgres = std::make_unique<PostgresCluster>();
            if (postgres->url().isEmpty())
                QSKIP(qPrintable("PostgreSQL unavailable: " + postgres->why()));
        }
        dir = std::make_unique<QTemporaryDir>();
        db = std::make_unique<Database>(config());
        db->exec("DROP TABLE IF EXISTS PAR");
        db->exec("CREATE TABLE PAR (A VARCHAR(10) NOT NULL, B VARCHAR(10))");
    }

    void cleanup()
    {
        db.reset();
        dir.reset();
    }

    void valuesBindInTheirOrder()
    {
        QSqlQuery &insert = db->statement("INSERT INTO PAR (A, B) VALUES (?, ?)");
        Database::run(insert, {"primeiro", "segundo"});
        QSqlQuery q = db->exec("SELECT A, B FROM PAR");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("primeiro"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("segundo"));
    }

    void aTextIsPreparedOncePerThread()
    {
        const QString sql = "SELECT COUNT(*) FROM PAR WHERE A = ?";
        QSqlQuery *first = &db->statement(sql);
        QCOMPARE(&db->statement(sql), first);
        QVERIFY(&db->statement("SELECT COUNT(*) FROM PAR WHERE B = ?") != first);
        const QSqlQuery *other = nullptr;
        int rows = -1;
        std::thread([&] {
            other = &db->statement(sql);
            rows = count(sql, {"x"});
        }).join();
        QVERIFY(other != first);
        QCOMPARE(rows, 0);
    }

    void aKeptStatementSeesLaterWrites()
    {
        const QString sql = "SELECT COUNT(*) FROM PAR WHERE A = ?";
        QCOMPARE(count(sql, {"x"}), 0);
        db->exec("INSERT INTO PAR (A, B) VALUES (:a, :b)", {{"a", "x"}, {"b", "y"}});
        QCOMPARE(count(sql, {"x"}), 1);
        QCOMPARE(count(sql, {"y"}), 0);
    }

    // statement() hands out references: adding more statements must not move the first one.
    void aStatementStaysValidWhileOthersAreAdded()
    {
        db->exec("INSERT INTO PAR (A, B) VALUES (:a, :b)", {{"a", "x"}, {"b", "y"}});
        QSqlQuery &first = db->statement("SELECT B FROM PAR WHERE A = ?");
        for (int i = 0; i < 200; ++i)
            count(QStringLiteral("SELECT COUNT(*) FROM PAR WHERE A <> ? AND %1 = %1").arg(i), {"z"});
        Database::run(first, {"x"});
        QVERIFY(first.next());
        QCOMPARE(first.value(0).toString(), QStringLiteral("y"));
    }

    // A new Database on the same data prepares on its own connection.
    void aNewDatabaseDoesNotReuseTheStatementsOfAClosedOne()
    {
        const QString sql = "SELECT COUNT(*) FROM PAR WHERE A = ?";
        QCOMPARE(count(sql, {"x"}), 0);
        db = std::make_unique<Database>(config());
        db->exec("INSERT INTO PAR (A, B) VALUES (:a, :b)", {{"a", "x"}, {"b", "y"}});
        QCOMPARE(count(sql, {"x"}), 1);
    }

    void aFailingRunSaysWhy()
    {
        QSqlQuery &insert = db->statement("INSERT INTO PAR (A, B) VALUES (?, ?)");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Database::run(insert, {QVariant(), "b"}));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
