#include "appserver/Database.h"
#include "appserver/StatementRun.h"
#include "tests/support/BackEnds.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <thread>

using appserver::Database;
using appserver::StatementRun;

// Kept statements: prepared once per thread and text, bound by position, always current; their
// runs read values as stored on either back end.
class TestDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;

    appserver::DatabaseConfig config() const { return {dir->filePath("server.sqlite"), rowDatabaseUrl(postgres)}; }

    int count(const QString &sql, const QVariantList &values)
    {
        QSqlQuery &q = db->statement(sql);
        Database::run(q, values);
        const int n = q.next() ? q.value(0).toInt() : -1;
        q.finish();
        return n;
    }

private slots:
    void initTestCase_data() { addBackEndRows(); }

    void init()
    {
        SKIP_UNLESS_ROW_BACK_END_RUNS(postgres);
        dir = std::make_unique<QTemporaryDir>();
        db = std::make_unique<Database>(config());
        db->exec("DROP TABLE IF EXISTS PAR");
        db->exec("CREATE TABLE PAR (A VARCHAR(10) NOT NULL, B VARCHAR(10))");
        db->exec("DROP TABLE IF EXISTS VAL");
        db->exec("CREATE TABLE VAL (T VARCHAR(20), N BIGINT, R DOUBLE PRECISION)");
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

    void aRunReadsWhatItBound_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<double>("real");
        QTest::newRow("accents") << QVariant("Almoço à tarde") << qint64(212660294400000) << 15.5;
        QTest::newRow("empty text") << QVariant("") << qint64(-1) << 0.0;
        QTest::newRow("null text") << QVariant() << qint64(0) << -2.25;
    }

    void aRunReadsWhatItBound()
    {
        QFETCH(QVariant, text);
        QFETCH(qint64, number);
        QFETCH(double, real);
        {
            StatementRun insert(*db, "INSERT INTO VAL (T, N, R) VALUES (?, ?, ?)");
            if (text.isValid())
                insert.bind(0, text.toString());
            else
                insert.bindNull(0);
            insert.bind(1, number);
            insert.bind(2, real);
            insert.exec();
            QCOMPARE(insert.rowsAffected(), 1);
        }
        StatementRun q(*db, "SELECT T, N, R FROM VAL");
        QVERIFY(q.next());
        QCOMPARE(q.isNull(0), !text.isValid());
        QCOMPARE(q.text(0), QByteArrayView(text.toString().toUtf8()));
        QCOMPARE(q.string(0), text.toString());
        QVERIFY(!q.isNull(1));
        QCOMPARE(q.integer(1), number);
        QCOMPARE(q.real(2), real);
        QVERIFY(!q.next());
    }

    // A loop binds only what changes from one run to the next.
    void boundValuesStayForTheNextRun()
    {
        StatementRun insert(*db, "INSERT INTO PAR (A, B) VALUES (?, ?)");
        insert.bind(0, QStringLiteral("mesmo"));
        for (const char *b : {"um", "dois"}) {
            insert.bind(1, QString(b));
            insert.exec();
            insert.reset();
        }
        QCOMPARE(count("SELECT COUNT(*) FROM PAR WHERE A = ?", {"mesmo"}), 2);
    }

    // A run left after its first row ends with the object, and no snapshot stays behind it: the
    // connection sees what another one writes afterwards.
    void anEndedRunKeepsNoSnapshot()
    {
        db->exec("INSERT INTO PAR (A, B) VALUES ('a', 'b')");
        db->exec("INSERT INTO PAR (A, B) VALUES ('c', 'd')");
        {
            StatementRun q(*db, "SELECT A FROM PAR");
            QVERIFY(q.next());
        }
        Database other(config());
        other.exec("INSERT INTO PAR (A, B) VALUES ('e', 'f')");
        QCOMPARE(count("SELECT COUNT(*) FROM PAR WHERE A <> ?", {"z"}), 3);
    }

    void aFailingStatementRunSaysWhyAndRunsAgain()
    {
        StatementRun insert(*db, "INSERT INTO PAR (A, B) VALUES (?, ?)");
        insert.bindNull(0);
        insert.bind(1, QStringLiteral("b"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, insert.exec());
        insert.reset();
        insert.bind(0, QStringLiteral("a"));
        insert.exec();
        QCOMPARE(insert.rowsAffected(), 1);
    }

    void aFailingRunSaysWhy()
    {
        QSqlQuery &insert = db->statement("INSERT INTO PAR (A, B) VALUES (?, ?)");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Database::run(insert, {QVariant(), "b"}));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
