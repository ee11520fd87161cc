// Statements through libpq on the QtSql connection's own session: placeholders numbered, values
// bound by position, rows read in binary where their types allow, the server's text in errors,
// and one prepared statement per thread and text run again and again.

#include "appserver/Database.h"
#include "appserver/PostgresStatement.h"
#include "appserver/StatementRun.h"
#include "tests/support/PostgresCluster.h"

#include <QtTest>
#include <memory>
#include <stdexcept>

using appserver::Database;
using appserver::StatementRun;

// QtTest calls init and cleanup around each test function and each data row, so every case gets a
// new connection and an empty VAL. That holds for the placeholder rows too: they run no statement,
// yet are skipped when there is no server.
class TestPostgresStatement : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> cluster;
    // Declared after cluster so that it is destroyed first, while the cluster still exists.
    std::unique_ptr<Database> db;

    void run(const QString &sql)
    {
        StatementRun q(*db, sql);
        q.exec();
    }

    // -1 stands for a result without rows, so it can't be mistaken for a count.
    qint64 countOf(const QString &sql)
    {
        StatementRun q(*db, sql);
        return q.next() ? q.integer(0) : -1;
    }

private slots:
    void placeholdersAreNumbered_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("numbered");
        QTest::newRow("in order") << "SELECT ? + ?, ?"
                                  << "SELECT $1 + $2, $3";
        // The doubled quote in 'it''s ?' doesn't end the text, so the mark inside it stays and the
        // numbering goes on with $2 at C = ?.
        QTest::newRow("marks in texts and names stay")
            << "SELECT '?', \"a?\", ? FROM T WHERE B = 'it''s ?' AND C = ?"
            << "SELECT '?', \"a?\", $1 FROM T WHERE B = 'it''s ?' AND C = $2";
        QTest::newRow("numbered already") << "SELECT $1, $2, $1"
                                          << "SELECT $1, $2, $1";
        QTest::newRow("none") << "SELECT 1"
                              << "SELECT 1";
    }

    void placeholdersAreNumbered()
    {
        QFETCH(QString, sql);
        QFETCH(QString, numbered);
        QCOMPARE(appserver::numberedPlaceholders(sql), numbered);
    }

    void init()
    {
        // The first case makes the cluster and later ones reuse it; the Database is made anew for
        // each.
        if (!cluster)
            cluster = std::make_unique<PostgresCluster>();
        if (cluster->url().isEmpty())
            QSKIP(qPrintable("PostgreSQL unavailable: " + cluster->why()));
        db = std::make_unique<Database>(appserver::DatabaseConfig{{}, cluster->url()});
        // The cluster outlives the cases, so VAL may still be there from the one before.
        run("DROP TABLE IF EXISTS VAL");
        run("CREATE TABLE VAL (T VARCHAR(20), C CHAR(3), N BIGINT, I INTEGER, S SMALLINT, R DOUBLE PRECISION, "
            "F REAL, B BOOLEAN, D NUMERIC(10, 2))");
    }

    void cleanup() { db.reset(); }

    void valuesReadAsBound_data()
    {
        QTest::addColumn<QString>("columns"); // read back; with D the rows come as text
        // D is left out here because that one NUMERIC column makes the rows come as text.
        // Positions 0 to 7 are the same in both lists, so the checks in the test serve both.
        QTest::newRow("binary rows") << "T, C, N, I, S, R, F, B";
        QTest::newRow("text rows") << "T, C, N, I, S, R, F, B, D";
    }

    // Every kind bound and read back, the same whether the rows come in binary or as text.
    void valuesReadAsBound()
    {
        QFETCH(QString, columns);
        StatementRun insert(*db, "INSERT INTO VAL (T, C, N, I, S, R, F, B, D) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(0, QStringLiteral("Almoço à tarde"));
        insert.bind(1, QByteArrayView("ab"));
        // This value and the next two need 8, 4 and 2 bytes and are negative: a binary read with
        // the wrong width or without the sign would give another number.
        insert.bind(2, qint64(-212660294400123));
        insert.bind(3, qint64(-2000000000));
        insert.bind(4, qint64(-32000));
        insert.bind(5, 15.125);
        insert.bind(6, -2.5);
        insert.bind(7, qint64(1));
        insert.bind(8, 12.5);
        insert.exec();
        QCOMPARE(insert.rowsAffected(), 1);
        // The run is reset before new values are bound, as in the other tests here that run one
        // statement again.
        insert.reset();
        for (int p = 0; p < 9; ++p)
            insert.bindNull(p);
        insert.exec();

        StatementRun q(*db, "SELECT " + columns + " FROM VAL ORDER BY N NULLS LAST");
        QVERIFY(q.next());
        QCOMPARE(q.string(0), QStringLiteral("Almoço à tarde"));
        QCOMPARE(q.text(1), QByteArrayView("ab ")); // padded to its width
        QCOMPARE(q.integer(2), qint64(-212660294400123));
        // The text of a BIGINT must be its decimal digits even when the value came in binary.
        QCOMPARE(q.text(2), QByteArrayView("-212660294400123"));
        QCOMPARE(q.integer(3), qint64(-2000000000));
        QCOMPARE(q.integer(4), qint64(-32000));
        QCOMPARE(q.real(5), 15.125);
        QCOMPARE(q.real(6), -2.5);
        QCOMPARE(q.integer(7), qint64(1));
        QCOMPARE(q.text(7), QByteArrayView("t"));
        if (columns.endsWith("D"))
            QCOMPARE(q.real(8), 12.5);
        for (int c = 0; c < 8; ++c)
            QVERIFY(!q.isNull(c));
        QVERIFY(q.next());
        for (int c = 0; c < 8; ++c) {
            // A Null also reads as empty text, so isNull is what tells it from an empty string.
            QVERIFY2(q.isNull(c), qPrintable(QString::number(c)));
            QVERIFY(q.text(c).isEmpty());
        }
        QVERIFY(!q.next());
    }

    // A failed run names the server's reason; the statement then runs again.
    void aFailingRunSaysWhyAndRunsAgain()
    {
        run("CREATE TABLE IF NOT EXISTS PAR (A VARCHAR(10) NOT NULL)");
        StatementRun insert(*db, "INSERT INTO PAR (A) VALUES (?)");
        insert.bindNull(0);
        try {
            insert.exec();
            QFAIL("a Null went into a NOT NULL column");
        } catch (const std::runtime_error &e) {
            const QString why = QString::fromUtf8(e.what());
            // The first part is the program's own, the second PostgreSQL's English wording, so the
            // test needs a server that reports in English.
            QVERIFY2(why.startsWith("Um comando SQL falhou: ") && why.contains("null value in column"), e.what());
        }
        insert.reset();
        insert.bind(0, QStringLiteral("a"));
        insert.exec();
        // One row, from the second run: the failed one left nothing behind.
        QCOMPARE(countOf("SELECT COUNT(*) FROM PAR"), qint64(1));
    }

    void aTextThatDoesNotPrepareSaysWhy()
    {
        try {
            // The constructor prepares, so the error comes before any exec or next. WHERE is a
            // reserved word and can't stand as a table name, hence the syntax error.
            StatementRun q(*db, "SELECT FROM WHERE");
            QFAIL("a wrong text was prepared");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith("Um comando SQL não pode ser preparado: ") &&
                         QString::fromUtf8(e.what()).contains("syntax error"),
                     e.what());
        }
    }

    // One statement per text on the thread's connection, run again with the values that change.
    void aStatementIsPreparedOnceAndRunsAgain()
    {
        const QString sql = "SELECT COUNT(*) FROM VAL WHERE N = ?";
        const auto prepared = [this] { // on this connection, the count's own statement among them
            StatementRun p(*db, "SELECT COUNT(*) FROM pg_prepared_statements");
            return p.next() ? p.integer(0) : -1;
        };
        // The count's own statement is already prepared when it reads the view, so it is in both
        // readings and cancels out of the difference.
        const qint64 before = prepared();
        StatementRun insert(*db, "INSERT INTO VAL (N, I) VALUES (?, ?)");
        insert.bind(1, qint64(7)); // stays for every run
        for (qint64 n = 1; n <= 3; ++n) {
            insert.bind(0, n);
            insert.exec();
            insert.reset();
        }
        // 0 and 4 lie just outside the inserted 1 to 3 and must count nothing. Each turn makes a
        // new StatementRun with the same text, which must find the statement already prepared.
        for (qint64 n = 0; n <= 4; ++n) {
            StatementRun q(*db, sql);
            q.bind(0, n);
            QVERIFY(q.next());
            QCOMPARE(q.integer(0), qint64(n >= 1 && n <= 3 ? 1 : 0));
        }
        QCOMPARE(prepared(), before + 2); // the INSERT's and the SELECT's, each once
        QCOMPARE(countOf("SELECT COUNT(*) FROM VAL WHERE I = 7"), qint64(3));
    }

    // The rows of a run stay while other statements run, and a run goes back to one read.
    void aRunsRowsStayWhileOthersRun()
    {
        StatementRun insert(*db, "INSERT INTO VAL (N) SELECT * FROM GENERATE_SERIES(1, 5)");
        insert.exec();
        StatementRun q(*db, "SELECT N FROM VAL ORDER BY N");
        QVERIFY(q.next());
        QVERIFY(q.next());
        // Rows are numbered from 0, so two calls of next leave the run at 1.
        QCOMPARE(q.row(), 1);
        QCOMPARE(countOf("SELECT COUNT(*) FROM VAL"), qint64(5));
        QVERIFY(q.next());
        QCOMPARE(q.integer(0), qint64(3));
        // moveTo makes row 0 current without a call of next; the next that follows goes on to row
        // 1, whose value is 2.
        q.moveTo(0);
        QCOMPARE(q.integer(0), qint64(1));
        QVERIFY(q.next());
        QCOMPARE(q.integer(0), qint64(2));
    }

    // The statements run on the QtSql connection's session: a transaction undoes their writes.
    void statementsRunInTheConnectionsTransaction()
    {
        {
            // Without a commit the end of the block rolls back. The count inside still sees 1
            // because it runs in the same session as the insert.
            appserver::Transaction t(*db);
            StatementRun insert(*db, "INSERT INTO VAL (N) VALUES (?)");
            insert.bind(0, qint64(1));
            insert.exec();
            QCOMPARE(countOf("SELECT COUNT(*) FROM VAL"), qint64(1));
        }
        QCOMPARE(countOf("SELECT COUNT(*) FROM VAL"), qint64(0));
        {
            appserver::Transaction t(*db);
            StatementRun insert(*db, "INSERT INTO VAL (N) VALUES (?)");
            insert.bind(0, qint64(2));
            insert.exec();
            t.commit();
        }
        // A second session sees committed rows only, so reading 2 here proves the commit and not
        // just the writer's own view.
        Database other(appserver::DatabaseConfig{{}, cluster->url()});
        StatementRun q(other, "SELECT N FROM VAL");
        QVERIFY(q.next());
        QCOMPARE(q.integer(0), qint64(2));
    }
};

QTEST_GUILESS_MAIN(TestPostgresStatement)
#include "tst_postgresstatement.moc"
