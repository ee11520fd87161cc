#include "appserver/Database.h"
#include "appserver/SqliteStatement.h"
#include "appserver/StatementRun.h"
#include "tests/support/BackEnds.h"
#include "tests/support/Sql.h"

#include <QTemporaryDir>
#include <QSqlDriver>
#include <QtTest>
#include <memory>
#include <sqlite3.h>
#include <thread>

using appserver::Database;
using appserver::StatementRun;

// Kept statements, run through StatementRun: kept per thread and text, bound by position, always
// current; their runs read values as stored on either back end.
class TestDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;

    appserver::DatabaseConfig config() const { return {dir->filePath("server.sqlite"), rowDatabaseUrl(postgres)}; }

    int count(const QString &sql, const QVariantList &values)
    {
        SqlRows q(*db, sql, values);
        return q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void initTestCase_data() { addBackEndRows(); }

    void init()
    {
        SKIP_UNLESS_ROW_BACK_END_RUNS(postgres);
        dir = std::make_unique<QTemporaryDir>();
        db = std::make_unique<Database>(config());
        db->runScript({"DROP TABLE IF EXISTS PAR", "CREATE TABLE PAR (A VARCHAR(10) NOT NULL, B VARCHAR(10))",
                       "DROP TABLE IF EXISTS VAL", "CREATE TABLE VAL (T VARCHAR(20), N BIGINT, R DOUBLE PRECISION)"});
    }

    void cleanup()
    {
        db.reset();
        dir.reset();
    }

    void valuesBindInTheirOrder()
    {
        sql(*db, "INSERT INTO PAR (A, B) VALUES (?, ?)", {"primeiro", "segundo"});
        SqlRows q(*db, "SELECT A, B FROM PAR");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("primeiro"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("segundo"));
    }

    // The statements prepared on this thread's connection, as the database counts them.
    qint64 prepared()
    {
        if (db->isPostgres()) {
            StatementRun p(*db, "SELECT COUNT(*) FROM pg_prepared_statements");
            return p.next() ? p.integer(0) : -1;
        }
        sqlite3 *handle = appserver::sqliteHandle(db->connection().driver()->handle());
        qint64 n = 0;
        for (sqlite3_stmt *s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
            ++n;
        return n;
    }

    // A text is prepared at its first run on a thread and kept: its next runs, and a run of it
    // on another thread, prepare nothing more on this thread's connection.
    void aTextIsPreparedOncePerThread()
    {
        const QString text = "SELECT COUNT(*) FROM PAR WHERE A = ?";
        const qint64 before = prepared();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(count(text, {"x"}), 0);
        int there = -1;
        std::thread([&] { there = count(text, {"x"}); }).join();
        QCOMPARE(there, 0);
        QCOMPARE(prepared(), before + 1);
    }

    // Another thread runs the text kept on this one on a connection of its own, which sees the
    // rows committed before; this thread's run of it goes on afterwards.
    void aTextRunsOnEachThreadsOwnConnection()
    {
        const QString text = "SELECT COUNT(*) FROM PAR WHERE A = ?";
        for (const char *a : {"x", "x", "z"})
            sql(*db, "INSERT INTO PAR (A, B) VALUES (?, 'b')", {a});
        StatementRun here(*db, text);
        here.bind(0, QStringLiteral("x"));
        int there = -1;
        std::thread([&] { there = count(text, {"z"}); }).join();
        QCOMPARE(there, 1);
        QVERIFY(here.next()); // still bound to its own value
        QCOMPARE(here.integer(0), qint64(2));
    }

    void aKeptStatementSeesLaterWrites()
    {
        const QString sql = "SELECT COUNT(*) FROM PAR WHERE A = ?";
        QCOMPARE(count(sql, {"x"}), 0);
        ::sql(*db, "INSERT INTO PAR (A, B) VALUES (?, ?)", {"x", "y"});
        QCOMPARE(count(sql, {"x"}), 1);
        QCOMPARE(count(sql, {"y"}), 0);
    }

    // A run holds the kept statement itself: keeping more statements must not move it.
    void aStatementStaysValidWhileOthersAreAdded()
    {
        sql(*db, "INSERT INTO PAR (A, B) VALUES (?, ?)", {"x", "y"});
        StatementRun first(*db, "SELECT B FROM PAR WHERE A = ?");
        for (int i = 0; i < 200; ++i)
            count(QStringLiteral("SELECT COUNT(*) FROM PAR WHERE A <> ? AND %1 = %1").arg(i), {"z"});
        first.bind(0, QStringLiteral("x"));
        QVERIFY(first.next());
        QCOMPARE(first.string(0), QStringLiteral("y"));
    }

    // A new Database on the same data prepares on its own connection.
    void aNewDatabaseDoesNotReuseTheStatementsOfAClosedOne()
    {
        const QString sql = "SELECT COUNT(*) FROM PAR WHERE A = ?";
        QCOMPARE(count(sql, {"x"}), 0);
        db = std::make_unique<Database>(config());
        ::sql(*db, "INSERT INTO PAR (A, B) VALUES (?, ?)", {"x", "y"});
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
        sql(*db, "INSERT INTO PAR (A, B) VALUES ('a', 'b')");
        sql(*db, "INSERT INTO PAR (A, B) VALUES ('c', 'd')");
        {
            StatementRun q(*db, "SELECT A FROM PAR");
            QVERIFY(q.next());
        }
        Database other(config());
        sql(other, "INSERT INTO PAR (A, B) VALUES ('e', 'f')");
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
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 sql(*db, "INSERT INTO PAR (A, B) VALUES (?, ?)", {QVariant(), "b"}));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
