/*
 * Checks how the server's database schema is created and upgraded, on SQLite and on PostgreSQL
 * where that back end can run. Tests pass either the built-in migrations or small invented lists
 * to migrateSchema, then read back tables, rows and the SCHEMA_MIGRATION record. For the upgrades
 * of earlier databases, rows are read as text before and after and must match once dates are put
 * in their new form. The rest covers refusals, two servers starting at once, and the reading of
 * migration files. Each test works on an emptied or new database opened by init().
 */
#include "appserver/Database.h"
#include "appserver/Schema.h"
#include "appserver/Stamps.h"
#include "tests/support/BackEnds.h"
#include "tests/support/Sql.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <memory>

using appserver::Database;
using appserver::Migration;

// A date column's text of the earlier schemas as the stamp the upgrade must store, read by Qt's
// own ISO parser.
static QString upgradedStamp(const QString &iso)
{
    // A null column also arrives here as an empty text, so empty and null both count as null after
    // the upgrade.
    if (iso.isEmpty())
        return QStringLiteral("<null>");
    // A date alone, such as 2024-03-01, is read as midnight of that day.
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODate);
    return QString::number(appserver::storedStamp(parsed.date(), parsed.time()));
}

// Upgraded is for reading a database before its upgrade and AsStored for reading it afterwards, so
// that both reads give the same texts when nothing was lost.
enum class DateTexts { AsStored, Upgraded };

// Every row of a table (of the given columns, by default all), each as its values joined, sorted:
// equal before and after means intact. The date columns' texts of an earlier schema may be given
// as the stamps they become.
static QStringList rowsOf(const Database &db, const QString &table, DateTexts dates = DateTexts::AsStored,
                          const QStringList &columns = {})
{
    QStringList rows;
    // After an upgrade a table may have more columns than before. Passing the earlier names keeps
    // the joined values comparable.
    const QString selected = columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", "));
    // However many columns it has: read by QtSql on the server's connection.
    QSqlQuery q(db.connection());
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(selected, table)))
        throw std::runtime_error(q.lastError().text().toStdString());
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i) {
            // Date columns are known by their prefix DT alone. A new date column with another
            // prefix would be compared as raw text.
            const bool dateText = dates == DateTexts::Upgraded && q.record().fieldName(i).startsWith("DT");
            // The date case comes first because upgradedStamp already turns a null into the same
            // mark the second case uses.
            values << (dateText      ? upgradedStamp(q.value(i).toString())
                       : q.isNull(i) ? QStringLiteral("<null>")
                                     : q.value(i).toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    // The SELECT has no ORDER BY, and a rebuilt table may give its rows in another order.
    // Duplicates stay in the list, so a lost or doubled row still shows.
    rows.sort();
    return rows;
}

static QStringList columnsOf(const Database &db, const QString &table)
{
    QStringList names;
    QSqlQuery q(db.connection());
    // The condition is never true: the query brings the column names without reading a row.
    if (!q.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)))
        throw std::runtime_error(q.lastError().text().toStdString());
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

static bool tableExists(const Database &db, const QString &table)
{
    // The query both tests the name and works on either back end. A runtime_error from it counts
    // as absence, so the name passed must be valid SQL.
    try {
        SqlRows(db, QStringLiteral("SELECT 1 FROM %1 WHERE 1 = 0").arg(table)).next();
        return true;
    } catch (const std::runtime_error &) {
        return false;
    }
}

// The tables and indexes of an SQLite database, with each table's columns: what a fresh
// database and an upgraded one must share.
static QStringList sqliteSchemaOf(const Database &db)
{
    // Names beginning with sqlite_ belong to SQLite itself, such as the indexes it makes for keys,
    // and are left out.
    QStringList objects;
    for (SqlRows q(db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
         q.next();) {
        QString object = q.value(0).toString() + " " + q.value(1).toString();
        // A table adds its columns as name:type, with "!" for NOT NULL. T (A INTEGER) gives "table
        // T A:INTEGER". Column order counts, so a column added by an upgrade must stand where a
        // fresh database has it. Defaults and keys are not compared.
        if (q.value(0).toString() == "table")
            for (SqlRows c(db, QStringLiteral("PRAGMA table_info(%1)").arg(q.value(1).toString())); c.next();)
                object += " " + c.value(1).toString() + ":" + c.value(2).toString() + (c.value(3).toBool() ? "!" : "");
        objects << object;
    }
    return objects;
}

static Migration migration(int version, const QString &name, const QStringList &statements)
{
    return {version, name, statements};
}

// These tables are read before the upgrade as well as after it, so the list may hold only tables
// that the oldest fixture already has.
static const QStringList fixtureTables{"OPERADOR", "SESSAO",   "TIPOCUSTO", "GRUPOFILIAL", "FILIAL",
                                       "FILIOPER", "SERVFILI", "CARDAPIO",  "OBSMES",      "RESTRICAO"};

class TestSchema : public QObject {
    Q_OBJECT

    std::unique_ptr<PostgresCluster> postgres;
    // Declared before the database, so that it is destroyed after it: the file must be closed
    // before its directory is removed.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;

    // With an empty second value the database is the SQLite file, as the fresh one further down is
    // opened.
    appserver::DatabaseConfig config() const { return {dir->filePath("server.sqlite"), rowDatabaseUrl(postgres)}; }

private slots:
    // Data given here is global: QtTest runs each test once for each back end row, on top of the
    // test's own rows.
    void initTestCase_data() { addBackEndRows(); }

    void init()
    {
        SKIP_UNLESS_ROW_BACK_END_RUNS(postgres);
        dir = std::make_unique<QTemporaryDir>();
        db = std::make_unique<Database>(config());
        // The cluster is kept from test to test, so tables of the previous one must go. The SQLite
        // file needs no such step, being in a new directory each time.
        if (db->isPostgres())
            emptyPostgresSchema(*db);
    }

    void cleanup()
    {
        // The connection goes first, for the same reason as the order of the members.
        db.reset();
        dir.reset();
    }

    void freshDatabaseReachesTheLastVersion()
    {
        // Migrations are numbered from 1 without a gap, so their count is also the last version.
        const auto migrations = appserver::builtInMigrations();
        QVERIFY(!migrations.empty());
        QCOMPARE(appserver::migrateSchema(*db), int(migrations.size()));
        QCOMPARE(appserver::schemaVersion(*db), int(migrations.size()));
        for (const QString &table : fixtureTables)
            QVERIFY2(tableExists(*db, table), qPrintable(table));
        QStringList recorded;
        for (SqlRows q(*db, "SELECT VERSION_NO, NAME FROM SCHEMA_MIGRATION ORDER BY VERSION_NO"); q.next();)
            recorded << q.value(0).toString() + " " + q.value(1).toString();
        QStringList expected;
        for (const Migration &m : migrations)
            expected << QString::number(m.version) + " " + m.name;
        QCOMPARE(recorded, expected);
    }

    // Databases written by earlier servers, each with demo data and a session in every table.
    void earlierDatabasesKeepEveryRow_data()
    {
        // Version 0 stands for a database that has no SCHEMA_MIGRATION table yet.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("version");
        QTest::newRow("before versioned migrations") << "fixtures/schema-before-migrations.sqlite" << 0;
        QTest::newRow("schema version 1") << "fixtures/schema-version-1.sqlite" << 1;
    }

    void earlierDatabasesKeepEveryRow()
    {
        QFETCH_GLOBAL(bool, onPostgres);
        QFETCH(QString, fixture);
        QFETCH(int, version);
        if (onPostgres)
            QSKIP("the fixtures are SQLite files");
        // init() opened a database on this same path. It is let go first, and QFile::copy would
        // refuse to overwrite a file found there.
        db.reset();
        const QString file = dir->filePath("server.sqlite");
        QVERIFY(QFile::copy(QFINDTESTDATA(fixture), file));
        // The copy takes over the permissions of its source, which may be read-only, while the
        // upgrade has to write.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        db = std::make_unique<Database>(config());
        // Both maps are filled before the upgrade. The column names are kept so that the later
        // read asks for the same columns in the same order.
        QMap<QString, QStringList> before, columns;
        for (const QString &table : fixtureTables) {
            columns[table] = columnsOf(*db, table);
            before[table] = rowsOf(*db, table, DateTexts::Upgraded);
            // Two empty tables would compare equal and prove nothing.
            QVERIFY2(!before[table].isEmpty(), qPrintable(table + " is empty in the fixture"));
        }
        // The version is asked only when its table exists; otherwise it is taken as 0.
        QCOMPARE(tableExists(*db, "SCHEMA_MIGRATION") ? appserver::schemaVersion(*db) : 0, version);

        const int last = int(appserver::builtInMigrations().size());
        QCOMPARE(appserver::migrateSchema(*db), last);
        for (const QString &table : fixtureTables)
            QCOMPARE(rowsOf(*db, table, DateTexts::AsStored, columns[table]), before[table]);
        QCOMPARE(appserver::schemaVersion(*db), last);
        // The operators of before the administration are enabled and not locked out.
        QCOMPARE(rowsOf(*db, "OPERADOR", DateTexts::AsStored, {"IDATIVO", "DTBLOQUEIO"}).join(' '),
                 QStringList(before["OPERADOR"].size(), "S|<null>").join(' '));

        // A second database goes through the migrations from nothing. Both roads must end in the
        // same tables, columns and indexes.
        Database fresh({dir->filePath("fresh.sqlite"), {}});
        appserver::migrateSchema(fresh);
        const QStringList freshSchema = sqliteSchemaOf(fresh);
        // Makes sure that the list does contain indexes, so that the comparison below covers them.
        QVERIFY(freshSchema.contains("index IX_CARDAPIO_MES"));
        QCOMPARE(sqliteSchemaOf(*db), freshSchema);
    }

    // Dates of every layout the earlier servers wrote in each table that holds dates (within the
    // columns' widths), empty texts and NULLs; on either back end.
    void earlierDateTextsBecomeStoredStamps()
    {
        // The first two migrations alone leave the date columns as texts. This test needs that
        // state to write the earlier layouts into them.
        std::vector<Migration> textSchema = appserver::builtInMigrations();
        textSchema.resize(2);
        QCOMPARE(appserver::migrateSchema(*db, textSchema), 2);
        sql(*db, "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSSENHAHASH) VALUES ('OP', 'Operador', 'x')");
        sql(*db, "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Filial')");
        // Among them are a date alone, a time without seconds, a leap day, the last second of a
        // year and a year outside this century. The empty text comes last.
        const QStringList texts{
            "2024-03-01",          "2024-03-31T23:59",    "2024-03-01T10:42:07", "2024-02-29T08:00:00",
            "1999-12-31T23:59:59", "2100-03-01T00:00:01", "2024-12-31T23:59:59", ""};
        // Each row has its own month, worked out from its number: 0 is January 2024 and 8 is
        // September. The list can thus hold at most eleven texts, since the null row takes one
        // month more.
        const auto month = [](int i) { return QDate(2024, i + 1, 1); };
        // The history's stamps carry milliseconds.
        const auto historyStamp = [](const QString &text) { return text.size() == 19 ? text + ".123" : text; };
        // One pass beyond the last text writes the row of nulls, so eight texts give nine menus.
        for (int i = 0; i <= texts.size(); ++i) {
            const QString key = QString::number(i);
            const bool null = i == texts.size();
            const QVariant text = null ? QVariant(QMetaType::fromType<QString>()) : QVariant(texts[i]);
            const QString monthText = month(i).toString(Qt::ISODate);
            sql(*db, "INSERT INTO SERVFILI VALUES ('0001', ?, 'Serviço')", {key});
            sql(*db,
                "INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, DTLIMAPROVMATR, "
                "DTAPROCARDMATR) VALUES ('0001', ?, ?, ?, ?, ?)",
                {key, monthText, text, text, text});
            // The row number goes into the text column, by which the query below joins this table
            // back to its menu.
            sql(*db, "INSERT INTO OBSMES VALUES (?, ?)", {monthText, key});
            if (null || texts[i].isEmpty())
                continue; // the columns below hold a date in every row
            sql(*db, "INSERT INTO SESSAO VALUES (?, 'OP', ?)", {key, text});
            sql(*db, "INSERT INTO HISTAPROCARDMATR VALUES ('0001', ?, ?, 'A', 'OP', ?, NULL)",
                {key, monthText, historyStamp(texts[i])});
        }

        // The same list, now whole, goes on from version 2 and runs only what follows.
        QCOMPARE(appserver::migrateSchema(*db), int(appserver::builtInMigrations().size()));
        const auto expected = [&](const QString &text) {
            if (text.isEmpty())
                return QVariant();
            const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
            return QVariant(appserver::storedStamp(t.date(), t.time()));
        };
        // Drivers may give a typed null or another integer type. Both sides are brought to a plain
        // null or a 64-bit number before they are compared.
        const auto stored = [](const QVariant &v) { return v.isNull() ? QVariant() : QVariant(v.toLongLong()); };
        SqlRows menus(*db, "SELECT C.CDSERVFILI, C.DTMESCARD, O.DTMESCARDAPROVMATR, C.DTAPROCARDFILI, "
                           "C.DTLIMAPROVMATR, C.DTAPROCARDMATR FROM CARDAPIO C "
                           "JOIN OBSMES O ON O.DSGERAPROCARDMATR = C.CDSERVFILI");
        int rows = 0;
        while (menus.next()) {
            const int i = menus.value(0).toInt();
            QCOMPARE(menus.value(1).toLongLong(), appserver::storedStamp(month(i)));
            QCOMPARE(menus.value(2).toLongLong(), appserver::storedStamp(month(i)));
            // value(i) gives an empty text past the end of the list, so the row of nulls expects
            // null without a case of its own.
            for (int column = 3; column <= 5; ++column)
                QCOMPARE(stored(menus.value(column)), expected(texts.value(i)));
            ++rows;
        }
        // Nine with eight texts. Without this count a join that found nothing would pass.
        QCOMPARE(rows, texts.size() + 1);
        SqlRows q(*db, "SELECT S.DSTOKENHASH, S.DTEXPIRA, H.DTMESCARD, H.DTACAO FROM SESSAO S "
                       "JOIN HISTAPROCARDMATR H ON H.CDSERVFILI = S.DSTOKENHASH");
        rows = 0;
        while (q.next()) {
            const int i = q.value(0).toInt();
            QCOMPARE(stored(q.value(1)), expected(texts[i]));
            QCOMPARE(q.value(2).toLongLong(), appserver::storedStamp(month(i)));
            QCOMPARE(stored(q.value(3)), expected(historyStamp(texts[i])));
            ++rows;
        }
        // The empty text and the null were skipped for these two tables, so seven of the eight
        // texts remain.
        QCOMPARE(rows, texts.size() - 1);
        // The upgrade must not leave this table behind.
        QVERIFY(!tableExists(*db, "CONVERSAO_DATA"));
    }

    void onlyTheNewerMigrationsRun()
    {
        const Migration first = migration(1, "first", {"CREATE TABLE T (A INTEGER)"});
        const Migration second = migration(2, "second", {"ALTER TABLE T ADD COLUMN B INTEGER DEFAULT 7"});
        QCOMPARE(appserver::migrateSchema(*db, {first}), 1);
        sql(*db, "INSERT INTO T (A) VALUES (1)");
        // Running the first again would fail: the table exists.
        QCOMPARE(appserver::migrateSchema(*db, {first, second}), 2);
        // The row written before the second migration keeps its 1 and gets the default 7 in the
        // new column.
        QCOMPARE(rowsOf(*db, "T"), QStringList{"1|7"});
        // Running the same list again changes nothing and still answers with the version reached.
        QCOMPARE(appserver::migrateSchema(*db, {first, second}), 2);
        QCOMPARE(rowsOf(*db, "SCHEMA_MIGRATION").size(), 2);
    }

    void aFailingMigrationWritesNothing()
    {
        const Migration first = migration(1, "first", {"CREATE TABLE T (A INTEGER)"});
        // The first two statements are valid and only the third fails, for want of a table NOPE.
        // Undoing must therefore take back both a created table and an inserted row.
        const Migration broken = migration(
            2, "broken", {"CREATE TABLE U (A INTEGER)", "INSERT INTO T (A) VALUES (1)", "INSERT INTO NOPE VALUES (1)"});
        const Migration third = migration(3, "third", {"CREATE TABLE V (A INTEGER)"});
        QCOMPARE(appserver::migrateSchema(*db, {first}), 1);
        try {
            appserver::migrateSchema(*db, {first, broken, third});
            QFAIL("a broken migration was applied");
        } catch (const std::runtime_error &e) {
            const QString text = QString::fromUtf8(e.what());
            // The message has to name the migration that failed and the version the database is
            // still at.
            QVERIFY2(text.contains("migração 2 (broken)") && text.contains("versão 1"), qPrintable(text));
        }
        QCOMPARE(appserver::schemaVersion(*db), 1);
        QVERIFY(!tableExists(*db, "U"));
        QVERIFY(rowsOf(*db, "T").isEmpty());
        // Migrations after the failing one must not be tried.
        QVERIFY(!tableExists(*db, "V"));
    }

    void aNewerDatabaseIsRefused()
    {
        const Migration first = migration(1, "first", {"CREATE TABLE T (A INTEGER)"});
        const Migration second = migration(2, "second", {"CREATE TABLE U (A INTEGER)"});
        QCOMPARE(appserver::migrateSchema(*db, {first, second}), 2);
        // The version comes from what SCHEMA_MIGRATION records and not from the tables present:
        // with U gone the database still counts as version 2.
        db->runScript({"DROP TABLE U"});
        try {
            appserver::migrateSchema(*db, {first});
            QFAIL("an older server ran on a newer database");
        } catch (const std::runtime_error &e) {
            const QString text = QString::fromUtf8(e.what());
            // The text must tell the database's version, the server's own, and what to do about
            // it.
            QVERIFY2(text.contains("versão 2") && text.contains("versão 1") && text.contains("Atualize o servidor"),
                     qPrintable(text));
        }
        QCOMPARE(appserver::schemaVersion(*db), 2);
        QVERIFY(!tableExists(*db, "U"));
    }

    void migrationsAreNumberedWithoutAGap_data()
    {
        QTest::addColumn<QList<int>>("versions");
        QTest::newRow("starts at 2") << QList<int>{2};
        QTest::newRow("gap") << QList<int>{1, 3};
        QTest::newRow("twice") << QList<int>{1, 1};
        QTest::newRow("out of order") << QList<int>{2, 1};
    }

    void migrationsAreNumberedWithoutAGap()
    {
        QFETCH(QList<int>, versions);
        std::vector<Migration> migrations;
        for (int v : versions)
            migrations.push_back(
                migration(v, QStringLiteral("m%1").arg(v), {QStringLiteral("CREATE TABLE T%1 (A INTEGER)").arg(v)}));
        // The whole list is checked before anything runs. In the gap case migration 1 would be
        // valid by itself, yet not even SCHEMA_MIGRATION may be created.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, appserver::migrateSchema(*db, migrations));
        QVERIFY(!tableExists(*db, "SCHEMA_MIGRATION"));
    }

    void serversStartingTogetherApplyEachMigrationOnce()
    {
        std::vector<Migration> migrations;
        for (int v = 1; v <= 5; ++v)
            migrations.push_back(
                migration(v, QStringLiteral("m%1").arg(v), {QStringLiteral("CREATE TABLE T%1 (A INTEGER)").arg(v)}));
        // Each thread opens its own Database, because a QtSql connection may be used only in the
        // thread that created it.
        const auto start = [&] {
            Database own(config());
            return appserver::migrateSchema(own, migrations);
        };
        QFuture<int> a = QtConcurrent::run(start);
        QFuture<int> b = QtConcurrent::run(start);
        // Both calls answer 5, whichever server did the work: the one that finds a migration
        // applied goes on without an error.
        QCOMPARE(a.result(), 5);
        QCOMPARE(b.result(), 5);
        // A migration applied twice would fail on its CREATE TABLE or leave more than five
        // records.
        QCOMPARE(rowsOf(*db, "SCHEMA_MIGRATION").size(), 5);
    }

    void migrationFiles_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("statements");
        // Comments are dropped, line breaks and indents become one space, and the final semicolon
        // is cut. That is why a space stands after the opening bracket in the expected text.
        QTest::newRow("two statements, comments")
            << "0002_history.sql"
            << "-- why\nCREATE TABLE H (\n    A INTEGER, -- a note\n    B TEXT);\n\nCREATE INDEX X ON H (A);\n"
            << 2 << QStringList{"CREATE TABLE H ( A INTEGER, B TEXT)", "CREATE INDEX X ON H (A)"};
        // A semicolon ends a statement only at the end of a line, so the one between a and b
        // stays. The leading zeros of 0010 do not count.
        QTest::newRow("a text with a semicolon inside a line") << "0010_texts.sql"
                                                               << "INSERT INTO T VALUES ('a;b');\n"
                                                               << 10 << QStringList{"INSERT INTO T VALUES ('a;b')"};
        // A version of -1 marks a file that must be refused. The name needs four digits and the
        // ending .sql.
        QTest::newRow("no number") << "history.sql"
                                   << "" << -1 << QStringList{};
        QTest::newRow("short number") << "2_history.sql"
                                      << "" << -1 << QStringList{};
        QTest::newRow("not sql") << "0002_history.txt"
                                 << "" << -1 << QStringList{};
        // The name is right here. The refusal is due to the text, whose last statement is never
        // closed.
        QTest::newRow("no final semicolon") << "0002_history.sql"
                                            << "CREATE TABLE H (A INTEGER)\n"
                                            << -1 << QStringList{};
    }

    void migrationFiles()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, text);
        QFETCH(int, version);
        QFETCH(QStringList, statements);
        if (version < 0) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, appserver::parseMigration(fileName, text));
            return;
        }
        const Migration m = appserver::parseMigration(fileName, text);
        QCOMPARE(m.version, version);
        QCOMPARE(m.statements, statements);
    }
};

// Creates a QCoreApplication only, so the tests run without a screen.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
