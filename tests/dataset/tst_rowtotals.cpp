// Totals kept as the rows change: after every kind of change the counts equal a recount of the
// visible rows, and a change of one row's values, or of one field on every row, is heard without
// a recount of the others.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/RowTotals.h"

#include <QtTest>

namespace {

const QVector<ds::FieldDef> fields{ds::FieldDef::text("CODE", 4), ds::FieldDef::fixedText("MARK", 1)};

// MARK is S in rows whose number is a multiple of 3. Of 9 rows these are 0, 3 and 6, so the first
// test counts 3 and the second, which also wants an even CODE, counts 2.
ds::DataPacket rows(int n)
{
    QVector<QVector<QVariant>> values;
    for (int i = 0; i < n; ++i)
        values.push_back({QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), i % 3 == 0 ? "S" : "N"});
    return ds::DataPacket::fromRows(fields, values);
}

} // namespace

class TestRowTotals : public QObject {
    Q_OBJECT

    ds::ClientDataSet set;
    int tested = 0; // the rows the test read since last cleared
    std::unique_ptr<ds::RowTotals> totals;

    static bool evenMarked(ds::ClientDataSet &s, int row)
    {
        return s.valueAt(row, 1).toString() == "S" && s.valueAt(row, 0).toString().toInt() % 2 == 0;
    }
    // The counts of both tests over the visible rows, counted here.
    QPair<int, int> recounted()
    {
        QPair<int, int> n{0, 0};
        for (int row = 0; row < set.RecordCount(); ++row) {
            n.first += set.valueAt(row, 1).toString() == "S";
            n.second += evenMarked(set, row);
        }
        return n;
    }

private slots:
    // The set lives across the tests, so a filter or packet left by the last one is cleared before
    // the new totals start to follow it.
    void init()
    {
        set.Close();
        set.setFiltered(false);
        set.setFilter(QString());
        set.setFieldDefs(fields);
        set.setData(rows(9));
        // The numbers before each function are the fields it reads, 1 for MARK alone and 0 and 1
        // for both. Keep list and function in step when a test changes.
        totals = std::make_unique<ds::RowTotals>(
            set,
            QVector<ds::RowTotals::Test>{{{1},
                                          [this](ds::ClientDataSet &s, int row) {
                                              ++tested;
                                              return s.valueAt(row, 1).toString() == "S";
                                          }},
                                         {{0, 1}, [](ds::ClientDataSet &s, int row) { return evenMarked(s, row); }}});
        // Rows read while the totals were being set up are not to count for the test.
        tested = 0;
    }
    // Dropped here so that the next init() can empty and refill the set with no totals listening.
    void cleanup() { totals.reset(); }

    void theCountsFollowEveryChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("recount"); // of every visible row, or of the row changed alone
        QTest::newRow("edit posted") << "post" << 4 << false;
        QTest::newRow("edit cancelled") << "cancel" << 3 << true;
        QTest::newRow("every row set") << "every" << 9 << false; // one row tells
        QTest::newRow("filter") << "filter" << 0 << true;
        QTest::newRow("new packet") << "load" << 2 << true;
        QTest::newRow("changes while disabled") << "disabled" << 5 << true;
        QTest::newRow("closed") << "close" << 0 << true;
    }
    void theCountsFollowEveryChange()
    {
        QFETCH(QString, change);
        QFETCH(int, expected);
        QFETCH(bool, recount);
        QCOMPARE(totals->count(0), 3);
        int heard = 0;
        totals->OnChange = [&] { ++heard; };
        // Record numbers start at 1: this is row 1, code 0001, marked N, so posting S raises the
        // first count from 3 to 4 and leaves the second alone because 1 is odd.
        set.setRecNo(2);
        tested = 0;
        if (change == "post" || change == "cancel") {
            set.Edit();
            set.FieldByName("MARK").setAsString("S");
            change == "post" ? set.Post() : set.Cancel();
        } else if (change == "every") {
            set.setOnEveryRow(1, "S");
        } else if (change == "filter") {
            set.setFilter("MARK = 'N'");
            set.setFiltered(true);
        } else if (change == "load") {
            set.setData(rows(5));
        } else if (change == "disabled") {
            set.DisableControls();
            // Rows 1 and 2 both go from N to S, which makes 5; the counts must stay at 3 until
            // EnableControls().
            for (int recNo : {2, 3}) {
                set.setRecNo(recNo);
                set.Edit();
                set.FieldByName("MARK").setAsString("S");
                set.Post();
            }
            QCOMPARE(totals->count(0), 3); // nothing heard yet
            set.EnableControls();
        } else {
            set.Close();
        }
        QCOMPARE(totals->count(0), expected);
        // recounted() reads the set without the counting function, so tested still holds just the
        // reads made by the totals.
        const QPair<int, int> expectedCounts = set.Active() ? recounted() : QPair<int, int>{0, 0};
        QCOMPARE(totals->count(0), expectedCounts.first);
        QCOMPARE(totals->count(1), expectedCounts.second);
        QCOMPARE(totals->rows(), set.Active() ? set.RecordCount() : 0);
        QVERIFY(heard > 0);
        // A full recount reads at least as many rows as are visible, none once closed. Otherwise
        // some row must have been read, but fewer than the 9 there are, which shows the others
        // were left alone.
        if (recount)
            QVERIFY(tested >= (set.Active() ? set.RecordCount() : 0));
        else
            QVERIFY2(tested > 0 && tested < set.RecordCount(), qPrintable(QString::number(tested)));
    }
};

QTEST_MAIN(TestRowTotals)
#include "tst_rowtotals.moc"
