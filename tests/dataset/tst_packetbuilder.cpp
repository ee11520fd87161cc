/*
 * Checks that cells put into a PacketBuilder row by row, or into ColumnFillers column by column,
 * come out of the finished DataPacket as they went in. Cells pass through the append calls,
 * endRow() closes a row, and finish() or packetOfColumns() hands over the packet and leaves the
 * builder or the fillers empty. Cells that do not match their field's kind, size or range must
 * raise DataSetError and leave the cells accepted before them in place. The column tests use the
 * row builder, or single appends, as the measure for what a column must hold.
 */
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/PacketBuilder.h"

#include <QtTest>
#include <functional>

using namespace ds;

namespace {

// Field order matters to the tests: they reach a field by appending nulls to those before it, so
// three nulls lead to B and four to AT.
QVector<FieldDef> fields()
{
    return {FieldDef::text("CODE", 4), FieldDef::integer("N"), FieldDef::floating("X"), FieldDef::boolean("B"),
            FieldDef::dateTime("AT")};
}

// The 250 milliseconds make a round trip that kept whole seconds fail the comparisons.
const QDateTime noon(QDate(2024, 3, 1), QTime(12, 30, 15, 250));

using Fill = std::function<void(PacketBuilder &)>;
using FillColumn = std::function<void(ColumnFiller &)>;

} // namespace

// QTest hands column values over by their meta type, so these function types must be declared
// before addColumn() and QFETCH can use them. The macro has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Fill)
Q_DECLARE_METATYPE(FillColumn)

class TestPacketBuilder : public QObject {
    Q_OBJECT

private slots:
    void rowsComeBackAsAppended()
    {
        PacketBuilder b(fields(), 2);
        // The size passed to appendText() counts bytes: these 4 characters take 6 in UTF-8.
        const QByteArray utf8 = QString("Ação").toUtf8();
        b.appendText(utf8.constData(), utf8.size());
        b.appendInteger(-7);
        b.appendFloat(2.5);
        b.appendBoolean(true);
        b.appendDateTime(noon);
        b.endRow();
        for (int i = 0; i < 5; ++i)
            b.appendNull();
        b.endRow();
        b.appendValue(QString("Z"));
        b.appendValue(qlonglong(1) << 40);
        b.appendValue(-0.25);
        b.appendValue(false);
        b.appendDateTime(packDateTime(noon));
        b.endRow();
        QCOMPARE(b.rowCount(), 3);

        const DataPacket p = b.finish();
        p.validate();
        QCOMPARE(p.fields(), fields());
        QCOMPARE(p.rowCount(), 3);
        QCOMPARE(p.row(0).current,
                 (QVector<QVariant>{QString("Ação"), qlonglong(-7), 2.5, true, noon}));
        QCOMPARE(p.row(1).current, QVector<QVariant>(5));
        QCOMPARE(p.row(2).current,
                 (QVector<QVariant>{QString("Z"), qlonglong(1) << 40, -0.25, false, noon}));
        for (int r = 0; r < 3; ++r) {
            // Built rows count as loaded data, not as edits: their state is Unmodified, both
            // images agree and the packet reports no changes.
            QCOMPARE(p.row(r).state, RowState::Unmodified);
            QCOMPARE(p.row(r).loaded, p.row(r).current);
        }
        QVERIFY(p.changes().isEmpty());
        // QDateTime equality compares moments, so the value checks above would accept the same
        // moment in UTC. This one demands the time spec of a date built without one, which is
        // local time.
        QCOMPARE(p.value(0, 4).toDateTime().timeSpec(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)).timeSpec());
        QCOMPARE(b.rowCount(), 0); // the builder starts over
    }

    // Each case runs after one complete row and must throw DataSetError, from an append call or
    // from endRow(). The first bad step ends the case, so what precedes it must be acceptable on
    // its own.
    void faultyRowsThrowAndLeaveTheRowsBefore_data()
    {
        QTest::addColumn<Fill>("fill");
        QTest::newRow("a short row") << Fill([](PacketBuilder &b) {
            b.appendText(QString("A"));
            b.appendInteger(1);
            b.endRow();
        });
        QTest::newRow("an empty row") << Fill([](PacketBuilder &b) { b.endRow(); });
        QTest::newRow("a cell past the last field") << Fill([](PacketBuilder &b) {
            for (int i = 0; i < 5; ++i)
                b.appendNull();
            b.appendNull();
        });
        QTest::newRow("a text in an integer field") << Fill([](PacketBuilder &b) {
            b.appendText(QString("A"));
            b.appendText(QString("1"));
        });
        QTest::newRow("an integer in a text field") << Fill([](PacketBuilder &b) { b.appendInteger(1); });
        // A whole number given as a float is still refused: no conversion between kinds takes
        // place.
        QTest::newRow("a float in an integer field") << Fill([](PacketBuilder &b) {
            b.appendNull();
            b.appendFloat(1.0);
        });
        QTest::newRow("a boolean in a date field") << Fill([](PacketBuilder &b) {
            for (int i = 0; i < 4; ++i)
                b.appendNull();
            b.appendBoolean(true);
        });
        QTest::newRow("a date in the boolean field") << Fill([](PacketBuilder &b) {
            for (int i = 0; i < 3; ++i)
                b.appendNull();
            b.appendDateTime(noon);
        });
        QTest::newRow("a date out of range") << Fill([](PacketBuilder &b) {
            for (int i = 0; i < 4; ++i)
                b.appendNull();
            b.appendDateTime(qint64(-1));
        });
        QTest::newRow("a value of another type") << Fill([](PacketBuilder &b) {
            b.appendValue(QString("A"));
            b.appendValue(QString("1"));
        });
        // appendValue() goes by the exact type inside the QVariant: int is refused although its
        // value would fit, and callers must pass qlonglong.
        QTest::newRow("an int where qlonglong is stored") << Fill([](PacketBuilder &b) {
            b.appendNull();
            b.appendValue(int(1));
        });
        QTest::newRow("a text one character longer than its field")
            << Fill([](PacketBuilder &b) { b.appendText("10000", 5); });
        QTest::newRow("an accented text one character longer than its field") << Fill([](PacketBuilder &b) {
            const QByteArray utf8 = QString("Açãoé").toUtf8();
            b.appendText(utf8.constData(), utf8.size());
        });
        QTest::newRow("a long text as a string") << Fill([](PacketBuilder &b) { b.appendText(QString("10000")); });
        QTest::newRow("a long text as a value") << Fill([](PacketBuilder &b) { b.appendValue(QString("10000")); });
    }

    void faultyRowsThrowAndLeaveTheRowsBefore()
    {
        QFETCH(Fill, fill);
        PacketBuilder b(fields());
        b.appendText(QString("OK"));
        b.appendInteger(1);
        b.appendFloat(1.5);
        b.appendBoolean(false);
        b.appendDateTime(noon);
        b.endRow();
        QVERIFY_THROWS_EXCEPTION(DataSetError, fill(b));
        QCOMPARE(b.rowCount(), 1);
        // The faulty row is gone whole: the next row starts at the first field.
        b.appendText(QString("NEXT"));
        for (int i = 0; i < 4; ++i)
            b.appendNull();
        b.endRow();
        const DataPacket p = b.finish();
        p.validate();
        QCOMPARE(p.rowCount(), 2);
        QCOMPARE(p.value(0, 0), QVariant(QString("OK")));
        QCOMPARE(p.value(1, 0), QVariant(QString("NEXT")));
        // The short row had already put 1 in the integer field, for instance; these cells must be
        // null and not show such leftovers.
        for (int f = 1; f < 5; ++f)
            QVERIFY(!p.value(1, f).isValid());
    }

    // A text is measured in characters, as its field's size is: up to the size it fits whatever
    // its bytes; one character more is refused naming the field, the row and the text.
    void textsFitTheirFieldsSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        // An empty text must come back as an empty text, which is not the same as a null.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("as long as the field") << "9999" << true;
        QTest::newRow("as long, in more bytes") << "Ação" << true;
        QTest::newRow("one character more") << "10000" << false;
        QTest::newRow("one accented character more") << "Açãoé" << false;
    }

    void textsFitTheirFieldsSize()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        PacketBuilder b(fields());
        b.appendText(QString("OK"));
        for (int i = 0; i < 4; ++i)
            b.appendNull();
        b.endRow();
        const QByteArray utf8 = text.toUtf8();
        // Either outcome can fail the test: a text taken that should not fit stops at the first
        // QVERIFY2, a refusal of one that fits at the second, which prints the message.
        try {
            b.appendText(utf8.constData(), utf8.size());
            QVERIFY2(fits, "a text longer than its field was taken");
        } catch (const DataSetError &e) {
            QVERIFY2(!fits, qPrintable(e.message()));
            // Rows are counted from 1 and one is complete, so the refused text belongs to row 2.
            // The length given is 5 for the accented text too, although it has 8 bytes.
            QCOMPARE(e.message(), QString("A linha 2 do pacote de dados traz no campo 'CODE' o texto '%1', de 5 "
                                          "caracteres: o campo tem 4.")
                                      .arg(text));
            // The refusal has dropped the row, so the four nulls below would start a new one and
            // endRow() would find it one cell short.
            return;
        }
        for (int i = 0; i < 4; ++i)
            b.appendNull();
        b.endRow();
        QCOMPARE(b.finish().value(1, 0), QVariant(text));
    }

    void nullsPastTheFirstByteStayWhereTheyWere()
    {
        // Nine rows cross a byte of the null bitmap; a row dropped half-way must not leave a null mark
        // on the cell that takes its place.
        PacketBuilder b({FieldDef::integer("N"), FieldDef::integer("M")});
        // N is null in rows 0, 3 and 6 and holds r in the others; M holds -r, so the two columns
        // have different null marks.
        for (int r = 0; r < 9; ++r) {
            if (r % 3 == 0)
                b.appendNull();
            else
                b.appendInteger(r);
            b.appendInteger(-r);
            b.endRow();
        }
        // This null marks row 9 of N, in the second byte of its bitmap. endRow() throws for want
        // of M, and 99 then lands on the same cell: if the mark stayed, the last check would read
        // a null.
        b.appendNull();
        QVERIFY_THROWS_EXCEPTION(DataSetError, b.endRow());
        b.appendInteger(99);
        b.appendInteger(-99);
        b.endRow();
        const DataPacket p = b.finish();
        QCOMPARE(p.rowCount(), 10);
        for (int r = 0; r < 9; ++r)
            QCOMPARE(p.value(r, 0), r % 3 == 0 ? QVariant() : QVariant(qlonglong(r)));
        QCOMPARE(p.value(9, 0), QVariant(qlonglong(99)));
    }

    // Columns filled side by side hold what rows built cell by cell hold, nulls where they were put
    // (the first of them past the bitmap's first byte, the column of floats only null).
    void columnsFilledSideBySideHoldWhatRowsHold()
    {
        const QVector<FieldDef> f{FieldDef::text("CODE", 4), FieldDef::dateTime("AT"), FieldDef::floating("X")};
        std::vector<ColumnFiller> columns{ColumnFiller(f[0], 4), ColumnFiller(f[1]), ColumnFiller(f[2])};
        PacketBuilder rows(f);
        const QByteArray accented = QString("Ação").toUtf8();
        for (int r = 0; r < 20; ++r) {
            // Rows 9 and 17 fall in the second and third bytes of the null bitmap, since 9 = 8 + 1
            // and 17 = 16 + 1.
            if (r == 9 || r == 17) {
                columns[0].appendNull();
                rows.appendNull();
            } else {
                // Texts alternate between one or two ASCII digits and 6 bytes of UTF-8, so the
                // start of a text cannot be worked out from its row number.
                const QByteArray code = r % 2 ? accented : QByteArray::number(r);
                columns[0].appendText(code.constData(), code.size());
                rows.appendText(code.constData(), code.size());
            }
            if (r % 3 == 0) {
                columns[1].appendNull();
                rows.appendNull();
            } else {
                columns[1].appendDateTime(packDateTime(noon) + r);
                rows.appendDateTime(packDateTime(noon) + r);
            }
            columns[2].appendNull();
            rows.appendNull();
            rows.endRow();
        }
        const DataPacket side = packetOfColumns(columns), byRows = rows.finish();
        side.validate();
        QCOMPARE(side.fields(), f);
        QCOMPARE(side.rowCount(), 20);
        for (int r = 0; r < 20; ++r)
            QCOMPARE(side.row(r).current, byRows.row(r).current);
        QVERIFY(side.value(9, 0).isNull());
        QCOMPARE(side.value(10, 0), QVariant(QString("10")));
        QVERIFY(columns[0].rowCount() == 0); // the fillers start over
    }

    // A run of cells appended at once leaves a column as its cells one by one would: texts after
    // those already there, empty ones Null when asked, the null bits of a later run where its
    // rows are, and a column of nulls still without spans.
    void aRunOfCellsHoldsWhatItsCellsOneByOneHold()
    {
        const QByteArray accented = QString("Ação").toUtf8();
        // Rows 0 to 4. Row 2 has an empty view and row 3 one without data; both count as empty.
        const std::vector<QByteArrayView> first{"1", accented, "", QByteArrayView(), "22"};
        // Rows 5 to 15 once the first run is in, with 333 at 5 + 9 = 14. Sixteen rows make the
        // null marks go on into a second byte in mid-run.
        const std::vector<QByteArrayView> second{"", "", "", "", "", "", "", "", "", "333", ""};
        const std::vector<std::optional<qint64>> stamps{std::nullopt, packDateTime(noon), std::nullopt,
                                                        packDateTime(noon) + 1};
        for (const bool emptyIsNull : {false, true}) {
            ColumnFiller byRun(FieldDef::text("CODE", 4)), oneByOne(FieldDef::text("CODE", 4));
            for (const auto &run : {first, second}) {
                byRun.appendTexts(run, emptyIsNull);
                for (const QByteArrayView t : run)
                    if (emptyIsNull && t.isEmpty())
                        oneByOne.appendNull();
                    else
                        oneByOne.appendText(t.data(), t.size());
            }
            const Column a = byRun.finish(), b = oneByOne.finish();
            QCOMPARE(a.size(), qsizetype(first.size() + second.size()));
            QCOMPARE(a.data().text, b.data().text);
            QCOMPARE(a.data().nulls, b.data().nulls);
            for (qsizetype r = 0; r < a.size(); ++r) {
                QCOMPARE(a.value(r), b.value(r));
                // With emptyIsNull the nulls are rows 2, 3 and 5 to 15 save 14; without it no row
                // is null and the empty texts stay texts.
                QCOMPARE(a.isNull(r), emptyIsNull && (r == 2 || r == 3 || (r >= 5 && r != 14)));
            }
            QCOMPARE(a.value(1), QVariant(QString("Ação")));
            QCOMPARE(a.value(14), QVariant(QString("333")));
        }

        ColumnFiller nulls(FieldDef::text("NAME", 40)), stamped(FieldDef::dateTime("AT")),
            expected(FieldDef::dateTime("AT"));
        // Three runs of 7 nulls make 21 rows, and of 4 stamps 12. As 7 is no multiple of 8, the
        // second and third runs start inside a byte of the bitmap.
        for (int run = 0; run < 3; ++run) {
            nulls.appendTexts(std::vector<QByteArrayView>(7), true);
            stamped.appendDateTimes(stamps);
            for (const std::optional<qint64> &v : stamps)
                v ? expected.appendDateTime(*v) : expected.appendNull();
        }
        const Column empty = nulls.finish(), dates = stamped.finish(), datesOneByOne = expected.finish();
        QCOMPARE(empty.size(), 21);
        QVERIFY(empty.data().spans.empty());
        for (qsizetype r = 0; r < 21; ++r)
            QVERIFY(empty.isNull(r));
        QCOMPARE(dates.data().numbers, datesOneByOne.data().numbers);
        QCOMPARE(dates.data().nulls, datesOneByOne.data().nulls);
        // Row 9 is the second cell of the third run, 2 * 4 + 1, hence noon; row 10 is the null
        // after it.
        QCOMPARE(dates.value(9), QVariant(noon));
        QVERIFY(dates.isNull(10));
    }

    void aColumnRefusesWhatARowRefuses_data()
    {
        QTest::addColumn<FillColumn>("fill");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("refusal");
        // The %1 stays open until a case fills in its own text. Row 2 is named because the test
        // puts one null before the refused cell.
        const QString longText("A linha 2 do pacote de dados traz no campo 'CODE' o texto '%1', de 5 caracteres: o campo "
                               "tem 4.");
        QTest::newRow("a text in a date field")
            << FillColumn([](ColumnFiller &c) { c.appendText("A", 1); }) << 1
            << QString("A linha 2 do pacote de dados traz um texto no campo de %1 'AT'.")
                   .arg(fieldKindName(FieldKind::DateTime));
        QTest::newRow("a date in a text field")
            << FillColumn([](ColumnFiller &c) { c.appendDateTime(packDateTime(noon)); }) << 0
            << QString("A linha 2 do pacote de dados traz uma data no campo de %1 'CODE'.")
                   .arg(fieldKindName(FieldKind::String));
        QTest::newRow("a date out of range") << FillColumn([](ColumnFiller &c) { c.appendDateTime(-1); }) << 1
                                             << QString("A linha 2 do pacote de dados traz uma data inválida no campo 'AT'.");
        QTest::newRow("a text one character longer than its field")
            << FillColumn([](ColumnFiller &c) { c.appendText("10000", 5); }) << 0 << longText.arg("10000");
        QTest::newRow("an accented text one character longer than its field") << FillColumn([](ColumnFiller &c) {
            const QByteArray utf8 = QString("Açãoé").toUtf8();
            c.appendText(utf8.constData(), utf8.size());
        }) << 0 << longText.arg("Açãoé");
        // A run is refused whole, naming the row of its cell that does not fit.
        QTest::newRow("a run of texts in a date field")
            << FillColumn([](ColumnFiller &c) { c.appendTexts({"A"}); }) << 1
            << QString("A linha 2 do pacote de dados traz um texto no campo de %1 'AT'.")
                   .arg(fieldKindName(FieldKind::DateTime));
        QTest::newRow("a run of dates in a text field")
            << FillColumn([](ColumnFiller &c) { c.appendDateTimes({packDateTime(noon)}); }) << 0
            << QString("A linha 2 do pacote de dados traz uma data no campo de %1 'CODE'.")
                   .arg(fieldKindName(FieldKind::String));
        // The run starts at row 2, so its third text is row 4, and the message names that row and
        // not the run's first.
        QTest::newRow("a run whose last text is too long") << FillColumn([](ColumnFiller &c) {
            c.appendTexts({"A", "Ação", "10000"});
        }) << 0 << QString(longText).replace("linha 2", "linha 4").arg("10000");
        // The null in the middle takes a row as well: noon is row 2, the null row 3 and -1 row 4.
        QTest::newRow("a run whose last date is out of range") << FillColumn([](ColumnFiller &c) {
            c.appendDateTimes({packDateTime(noon), std::nullopt, -1});
        }) << 1 << QString("A linha 4 do pacote de dados traz uma data inválida no campo 'AT'.");
    }

    // The refusal names the row and the field as PacketBuilder's does, and the column keeps the
    // cells it had.
    void aColumnRefusesWhatARowRefuses()
    {
        QFETCH(FillColumn, fill);
        QFETCH(int, field);
        QFETCH(QString, refusal);
        const QVector<FieldDef> f{FieldDef::text("CODE", 4), FieldDef::dateTime("AT")};
        std::vector<ColumnFiller> column{ColumnFiller(f[field])};
        column[0].appendNull();
        try {
            fill(column[0]);
            QFAIL("the column took the cell");
        } catch (const DataSetError &e) {
            QCOMPARE(e.message(), refusal);
        }
        // Still 1 after a run too: in the run ending in 10000, the two texts that fit must not
        // stay behind.
        QCOMPARE(column[0].rowCount(), 1);
        const DataPacket p = packetOfColumns(column);
        QCOMPARE(p.rowCount(), 1);
        QVERIFY(p.value(0, 0).isNull());
    }

    // CODE has two rows and AT one. A shorter column is not filled up with nulls; the packet is
    // refused as a whole.
    void columnsOfUnequalLengthsAreRefused()
    {
        std::vector<ColumnFiller> columns{ColumnFiller(FieldDef::text("CODE", 4)), ColumnFiller(FieldDef::dateTime("AT"))};
        columns[0].appendText("A", 1);
        columns[0].appendText("B", 1);
        columns[1].appendNull();
        QVERIFY_THROWS_EXCEPTION(DataSetError, packetOfColumns(columns));
    }
};

QTEST_GUILESS_MAIN(TestPacketBuilder)
#include "tst_packetbuilder.moc"
