/*
 * Exercises the row filter of ClientDataSet and the anyRowMatches helper against one small fixed
 * table. Each test builds its own set through fill, so no cursor position or filter state carries
 * over between cases. The table-driven tests switch a filter text on and compare either the
 * surviving rows or the error raised. The remaining tests cover filters set on a closed set, and
 * check that probing a set with a second filter leaves its cursor, filter and row count as they
 * were.
 */
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/FilteredCopy.h"

#include <QtTest>

using namespace ds;

class TestFilterExpression : public QObject {
    Q_OBJECT

    // Four rows; CDFILIAL names each row in the expected results.
    static void fill(ClientDataSet &set)
    {
        // The order of these definitions matters: each row below is written by position through
        // FieldAt(i), so a field moved here needs its value moved in every row.
        set.setFieldDefs({FieldDef::fixedText("IDMARCADO", 1), FieldDef::text("IDRESTRAPROVCARD", 1),
                          FieldDef::dateTime("DTAPROCARDMATR"), FieldDef::text("CDFILIAL", 4),
                          FieldDef::floating("VLCUSTO"), FieldDef::text("NMFILIAL", 30)});
        set.CreateDataSet();
        const QDateTime stamp(QDate(2024, 3, 15), QTime(10, 42));
        // The fourth row is null in every field but CDFILIAL and NMFILIAL, which is what the null
        // cases rely on.
        const QList<QVariantList> rows = {
            {"S", "S", stamp, "0001", 10.5, "Centro"},
            {"S", "N", QVariant(), "0002", 20.0, "O'Brien"},
            {"N", "S", stamp, "0003", 30.0, "Norte"},
            {QVariant(), QVariant(), QVariant(), "0004", QVariant(), "sul"},
        };
        for (const QVariantList &r : rows) {
            set.Append();
            for (int i = 0; i < r.size(); ++i)
                set.FieldAt(i).setValue(r[i]);
            set.Post();
        }
    }

    // Returns the CDFILIAL codes of the rows that pass, in row order and joined by commas, so an
    // expected value such as "0001,0002" checks order as well as membership. An empty string means
    // no row passed. The cursor is moved, and the filter text stays set after filtering is
    // switched off.
    static QString matching(ClientDataSet &set, const QString &filter)
    {
        set.setFilter(filter);
        set.setFiltered(true);
        QStringList codes;
        for (set.First(); !set.Eof(); set.Next())
            codes << set.FieldByName("CDFILIAL").AsString();
        set.setFiltered(false);
        return codes.join(',');
    }

private slots:
    // Qt Test runs filters() once for each row added here. The values streamed into a row must
    // follow the order and types of the columns.
    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // The three filters the screens use, exactly as they write them.
        QTest::newRow("marked") << "IDMARCADO = 'S'"
                                << "0001,0002";
        QTest::newRow("marked and approved") << "IDMARCADO = 'S' AND DTAPROCARDMATR IS NOT NULL"
                                             << "0001";
        QTest::newRow("keyword glued to quote") << "IDMARCADO = 'S'AND IDRESTRAPROVCARD = 'S'"
                                                << "0001";
        // Keywords and field names match in any case, whereas the quoted values do not, as the
        // 'SUL' case below shows.
        QTest::newRow("lower-case keywords") << "idmarcado = 'S' and not (idrestraprovcard = 'S')"
                                             << "0002";
        QTest::newRow("or") << "CDFILIAL = '0001' OR CDFILIAL = '0004'"
                            << "0001,0004";
        QTest::newRow("is null") << "IDMARCADO IS NULL"
                                 << "0004";
        // Row 0004 holds a null IDMARCADO, and a comparison with null does not pass even for <>,
        // so just 0003 remains.
        QTest::newRow("null never equals") << "IDMARCADO <> 'S'"
                                           << "0003";
        QTest::newRow("doubled quote") << "NMFILIAL = 'O''Brien'"
                                       << "0002";
        QTest::newRow("case-sensitive text") << "NMFILIAL = 'SUL'"
                                             << "";
        QTest::newRow("number comparisons") << "VLCUSTO >= 20 AND VLCUSTO < 30.5"
                                            << "0002,0003";
        // AND binds tighter than OR, so 0001 passes by itself. Read left to right, the text would
        // demand IDMARCADO = 'N' of both codes and match nothing, since 0001 and 0002 both hold
        // 'S'.
        QTest::newRow("precedence") << "CDFILIAL = '0001' OR CDFILIAL = '0002' AND IDMARCADO = 'N'"
                                    << "0001";
        QTest::newRow("parentheses") << "(CDFILIAL = '0001' OR CDFILIAL = '0003') AND IDMARCADO = 'N'"
                                     << "0003";
        // The quoted text is compared as a date because the field is a date: 15 March is after 1
        // March, and the rows with a null date drop out.
        QTest::newRow("date literal") << "DTAPROCARDMATR > '2024-03-01'"
                                      << "0001,0003";
        QTest::newRow("text ordering") << "CDFILIAL <= '0002'"
                                       << "0001,0002";
    }

    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        ClientDataSet set;
        fill(set);
        QCOMPARE(matching(set, filter), expected);
    }

    void badTextsAreClearErrors_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("unknown field") << "NOPE = 'S'"
                                       << "campo desconhecido 'NOPE'";
        QTest::newRow("unterminated") << "IDMARCADO = 'S"
                                      << "texto sem fim";
        QTest::newRow("dangling and") << "IDMARCADO = 'S' AND"
                                      << "valor esperado no fim";
        QTest::newRow("missing paren") << "(IDMARCADO = 'S'"
                                       << "')' esperado";
        QTest::newRow("no comparison") << "IDMARCADO 'S'"
                                       << "comparação esperada";
        QTest::newRow("bad null test") << "IDMARCADO IS 'S'"
                                       << "NULL esperado";
        // A complete expression followed by leftover text must be refused, not accepted up to the
        // point where it stopped making sense.
        QTest::newRow("stray character") << "IDMARCADO = 'S' ;"
                                         << "caractere inesperado ';'";
    }

    void badTextsAreClearErrors()
    {
        QFETCH(QString, filter);
        QFETCH(QString, mentions);
        ClientDataSet set;
        fill(set);
        // On an open set the text is stored without complaint; the error is expected from
        // setFiltered(true), which is why only that call sits inside the try.
        set.setFilter(filter);
        try {
            set.setFiltered(true);
            QFAIL("the filter was accepted");
        } catch (const DataSetError &e) {
            QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
            // The message must also quote the whole filter, so that a failure can be traced to the
            // text that caused it.
            QVERIFY(e.message().contains(filter));
        }
    }

    void aFilterSetWhileClosedAppliesToTheNextRows()
    {
        ClientDataSet set;
        fill(set);
        const ds::DataPacket rows = set.Data();
        set.Close();
        set.setFilter("IDMARCADO = 'S'");
        set.setFiltered(true);
        set.setData(rows);
        QCOMPARE(set.RecordCount(), 2);
        set.Close();
        // Filtered is still true from above, so the bad text is first evaluated when setData
        // brings rows in.
        set.setFilter("NOPE = 'S'");
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.setData(rows));
        QVERIFY(!set.Active()); // refused before anything was replaced
    }

    void filteredCopyLeavesTheSourceAlone()
    {
        ClientDataSet set;
        fill(set);
        set.setFilter("CDFILIAL <> '0002'");
        set.setFiltered(true);
        // Record numbers start at 1 and count visible rows: with 0002 hidden, record 2 is 0003.
        set.setRecNo(2);
        const QString before = set.FieldByName("CDFILIAL").AsString();
        QVERIFY(anyRowMatches(set, "IDMARCADO = 'S'AND IDRESTRAPROVCARD = 'S'"));
        QVERIFY(!anyRowMatches(set, "CDFILIAL = '9999'"));
        QCOMPARE(set.FieldByName("CDFILIAL").AsString(), before);
        QCOMPARE(set.Filter(), QString("CDFILIAL <> '0002'"));
        QVERIFY(set.Filtered());
        QCOMPARE(set.RecordCount(), 3);
    }

    void filteredCopySeesPendingEditsAndFailsCleanly()
    {
        ClientDataSet set;
        fill(set);
        set.setRecNo(3);
        set.Edit();
        set.FieldByName("IDMARCADO").setAsString("S");
        set.Post();
        // Row 0003 was 'N' in fill, so a match proves that the posted edit is seen.
        QVERIFY(anyRowMatches(set, "IDMARCADO = 'S' AND CDFILIAL = '0003'"));
        QVERIFY_THROWS_EXCEPTION(DataSetError, anyRowMatches(set, "IDMARCADO = "));
        QCOMPARE(set.RecNo(), 3);
        ClientDataSet closed;
        // A closed set gives false instead of throwing.
        QVERIFY(!anyRowMatches(closed, "IDMARCADO = 'S'"));
    }
};

// The moc include after this line is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestFilterExpression)
#include "tst_filterexpression.moc"
