/*
 * Pins the behaviour of ClientDataSet, a table held in memory, and of the DataPacket that carries
 * its rows in and out. Most tests load the rows A1 B2 C3 with setData, drive the set with the
 * calls a screen would make, and compare the visible rows, the number of pending changes or the
 * whole packet from Data(). A change goes through Edit, Insert or Append, then field writes, then
 * Post, which adds to the change log while logging is on. CancelUpdates takes the log back to the
 * loaded values and MergeChangeLog makes the current values the loaded ones. Refused operations
 * are expected to throw and to leave the set as it was.
 */
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/DataSetObserver.h"
#include "platform/dataset/SilentAbort.h"

#include <QtTest>
#include <functional>

using namespace ds;

namespace {

// The order matters: the tests use the indexes directly, 0 for ID and 1 for VAL, in logged values
// and in valueAt. The size of 4 limits the texts that can be tried in ID.
QVector<FieldDef> rowFields()
{
    return {FieldDef::text("ID", 4), FieldDef::integer("VAL")};
}

// A B C with values 1 2 3, loaded from a packet so that nothing is pending.
DataPacket abcPacket()
{
    return DataPacket::fromRows(
        rowFields(), {{QString("A"), qlonglong(1)}, {QString("B"), qlonglong(2)}, {QString("C"), qlonglong(3)}});
}

// Writes each visible row as its ID followed by its VAL, as in "A1 B2 C3"; rows hidden by a filter
// are left out. It walks the cursor through the set, and moving posts a pending edit, so calling
// it in the middle of an edit ends that edit.
QString contents(ClientDataSet &set)
{
    QStringList out;
    const Bookmark b = set.GetBookmark();
    for (set.First(); !set.Eof(); set.Next())
        out << set.FieldByName("ID").AsString() + QString::number(set.FieldByName("VAL").AsInteger());
    // GotoBookmark throws for a bookmark that no longer leads to a row, so validity is asked
    // first. Otherwise the cursor goes back to where the caller had it.
    if (set.BookmarkValid(b))
        set.GotoBookmark(b);
    return out.join(' ');
}

// QVERIFY returns only from this helper. If the row is missing the test is marked as failed, but
// the caller carries on with the cursor where it was.
void locate(ClientDataSet &set, const char *id)
{
    QVERIFY(set.Locate({"ID"}, {QString(id)}));
}

using Scenario = std::function<void(ClientDataSet &)>;

// Counts each kind of notification separately. Comparing total() with a single counter shows that
// no notification of another kind came along.
struct CountingObserver : DataSetObserver {
    int changed = 0, records = 0, moved = 0, states = 0;
    void dataSetChanged() override { ++changed; }
    void recordChanged(int) override { ++records; }
    void cursorMoved() override { ++moved; }
    void stateChanged() override { ++states; }
    int total() const { return changed + records + moved + states; }
};

} // namespace

// Lets a table hold a function as a column, so that each row brings its own way of preparing the
// data set.
Q_DECLARE_METATYPE(Scenario)

class TestClientDataSet : public QObject {
    Q_OBJECT

private slots:
    // ---- the change log: every scenario under every operation ----
    void changeLog_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("operation");

        // Each scenario gives the rows it should leave and the number of log entries. Seven
        // scenarios under three operations make 21 rows, so a new scenario is tried under every
        // operation without further code.
        const struct {
            const char *name;
            Scenario run;
            const char *changed;
            int pending;
        } scenarios[] = {
            {"edit",
             [](ClientDataSet &s) {
                 locate(s, "B");
                 s.Edit();
                 s.FieldByName("VAL").setAsInteger(20);
                 s.Post();
             },
             "A1 B20 C3", 1},
            {"insert",
             [](ClientDataSet &s) {
                 s.Append();
                 s.FieldByName("ID").setAsString("D");
                 s.FieldByName("VAL").setAsInteger(4);
                 s.Post();
             },
             "A1 B2 C3 D4", 1},
            {"insert in the middle",
             [](ClientDataSet &s) {
                 locate(s, "B");
                 // Insert puts the new row in front of the current one, so X lands before B, while
                 // Append puts it at the end.
                 s.Insert();
                 s.FieldByName("ID").setAsString("X");
                 s.FieldByName("VAL").setAsInteger(9);
                 s.Post();
             },
             "A1 X9 B2 C3", 1},
            {"delete",
             [](ClientDataSet &s) {
                 locate(s, "B");
                 s.Delete();
             },
             "A1 C3", 1},
            {"insert then delete",
             [](ClientDataSet &s) {
                 s.Append();
                 s.FieldByName("ID").setAsString("D");
                 s.Post();
                 // The row was never part of the loaded data, so deleting it removes its insert
                 // entry as well: nothing is pending, where a loaded row would leave a delete
                 // entry.
                 s.Delete();
             },
             "A1 B2 C3", 0},
            {"edit then delete",
             [](ClientDataSet &s) {
                 locate(s, "C");
                 s.Edit();
                 s.FieldByName("VAL").setAsInteger(30);
                 s.Post();
                 // A loaded row keeps both steps in the log, the edit and the delete, which gives
                 // 2.
                 s.Delete();
             },
             "A1 B2", 2},
            {"edit twice",
             [](ClientDataSet &s) {
                 locate(s, "A");
                 // Each post logs an entry of its own, even on the same row: 1 to 10 and 10 to 100
                 // count as 2, not as one change from 1 to 100.
                 for (int v : {10, 100}) {
                     s.Edit();
                     s.FieldByName("VAL").setAsInteger(v);
                     s.Post();
                 }
             },
             "A100 B2 C3", 2},
        };
        for (const auto &sc : scenarios)
            for (const char *op : {"cancel updates", "merge", "packet round trip"})
                QTest::newRow(qPrintable(QString("%1 / %2").arg(sc.name, op)))
                    << sc.run << QString(sc.changed) << sc.pending << QString(op);
    }

    void changeLog()
    {
        QFETCH(Scenario, scenario);
        QFETCH(QString, changed);
        QFETCH(int, pending);
        QFETCH(QString, operation);

        ClientDataSet set("cdsRows");
        set.setFieldDefs(rowFields());
        set.setData(abcPacket());
        scenario(set);
        QCOMPARE(contents(set), changed);
        QCOMPARE(set.ChangeCount(), pending);

        if (operation == "cancel updates") {
            set.CancelUpdates();
            QCOMPARE(contents(set), QString("A1 B2 C3"));
            QCOMPARE(set.ChangeCount(), 0);
            // Comparing the packets also covers what contents() does not show, such as row states
            // and the log.
            QCOMPARE(set.Data(), abcPacket());
        } else if (operation == "merge") {
            set.MergeChangeLog();
            QCOMPARE(contents(set), changed);
            QCOMPARE(set.ChangeCount(), 0);
            const DataPacket merged = set.Data();
            // After a merge the current values are the new loaded ones, and no row is marked as
            // changed any more. That is why the cancel below finds nothing to take back.
            for (int i = 0; i < merged.rowCount(); ++i) {
                const PacketRow r = merged.row(i);
                QCOMPARE(r.state, RowState::Unmodified);
                QCOMPARE(r.loaded, r.current);
            }
            set.CancelUpdates(); // nothing left to undo
            QCOMPARE(contents(set), changed);
        } else {
            // The copy declares no fields and takes them from the packet. The log travels along,
            // so the copy can go back to A1 B2 C3 although it never saw the original rows being
            // loaded.
            ClientDataSet copy("cdsCopy");
            copy.setData(set.Data());
            QCOMPARE(copy.Data(), set.Data());
            QCOMPARE(copy.ChangeCount(), pending);
            QCOMPARE(contents(copy), changed);
            copy.CancelUpdates();
            QCOMPARE(contents(copy), QString("A1 B2 C3"));
        }
    }

    void logChangesOffAppliesDirectly()
    {
        ClientDataSet set;
        set.setData(abcPacket());
        // With logging off a post or a delete is final at once: nothing is counted, and
        // CancelUpdates has nothing to restore.
        set.setLogChanges(false);
        locate(set, "A");
        set.Edit();
        set.FieldByName("VAL").setAsInteger(7);
        set.Post();
        locate(set, "B");
        set.Delete();
        QCOMPARE(set.ChangeCount(), 0);
        set.CancelUpdates();
        QCOMPARE(contents(set), QString("A7 C3"));
    }

    // Post logs by what changed, not by the fact that an edit took place.
    void postingAnUnchangedRowLogsNothing()
    {
        ClientDataSet set;
        set.setData(abcPacket());
        set.Edit();
        set.Post();
        QCOMPARE(set.ChangeCount(), 0);
    }

    // ---- fields ----
    void fieldAccess()
    {
        ClientDataSet set("cdsObservacao");
        set.setFieldDefs({FieldDef::dateTime("DTMESCARDAPROVMATR"), FieldDef::text("DSGERAPROCARDMATR", 5),
                          FieldDef::boolean("IDOK")});
        // With no packet to load, CreateDataSet is what opens the set, empty, from its declared
        // fields.
        set.CreateDataSet();
        set.Edit(); // on an empty data set this inserts
        QCOMPARE(set.State(), DataSetState::Insert);
        // A text longer than the field is cut to its size without an error: eight characters
        // become the five of "abcde".
        set.FieldByName("DSGERAPROCARDMATR").setAsString("abcdefgh");
        // The boolean field accepts the text "S" as true, but a text with no such meaning, like
        // "maybe" below, throws.
        set.FieldByName("IDOK").setValue("S");
        set.Post();
        QCOMPARE(set.FieldByName("DSGERAPROCARDMATR").AsString(), QString("abcde"));
        QVERIFY(set.FieldByName("IDOK").AsBoolean());
        QVERIFY(set.FieldByName("DTMESCARDAPROVMATR").IsNull());
        // A null date still reads as a date, 30 December 1899, which is day zero of a Delphi
        // TDateTime. Code that cares about the difference has to ask IsNull.
        QCOMPARE(set.FieldByName("DTMESCARDAPROVMATR").AsDateTime().date(), QDate(1899, 12, 30));
        try {
            set.FieldByName("NOPE");
            QFAIL("an unknown field was found");
        } catch (const DataSetError &e) {
            QCOMPARE(e.message(), QString("cdsObservacao: campo 'NOPE' não encontrado."));
        }
        try {
            // Post went back to browse state, where a field can be read but not written.
            set.FieldByName("IDOK").setAsBoolean(false); // browse state
            QFAIL("a field changed outside edit and insert");
        } catch (const DataSetError &e) {
            QCOMPARE(e.message(), QString("cdsObservacao: o conjunto de dados não está em edição nem em inclusão."));
        }
        set.Edit();
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.FieldByName("IDOK").setValue("maybe"));
        // The refused value left the set in edit state. Cancel ends the edit, and the field still
        // holds the posted true.
        set.Cancel();
        QVERIFY(set.FieldByName("IDOK").AsBoolean());
    }

    // A read-only field refuses writes even while a new row is being filled in. The flag belongs
    // to the field in the set and can be lifted later without declaring the fields again.
    void readOnlyFieldsRefuseWrites()
    {
        ClientDataSet set;
        set.setFieldDefs({FieldDef::fixedText("IDMARCADO", 1).readOnlyField(), FieldDef::text("CDFILIAL", 4)});
        set.CreateDataSet();
        set.Append();
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.FieldByName("IDMARCADO").setAsString("S"));
        set.FieldByName("CDFILIAL").setAsString("0001");
        set.Post();
        set.FieldByName("IDMARCADO").setReadOnly(false);
        set.Edit();
        set.FieldByName("IDMARCADO").setAsString("S");
        set.Post();
        QCOMPARE(set.FieldByName("IDMARCADO").AsString(), QString("S"));
    }

    // ---- cursor ----
    void cursorAndLocate()
    {
        ClientDataSet set;
        // A set that has not been opened has no cursor to move, so this throws and does not pass
        // for an empty set.
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.First());
        set.setData(abcPacket());
        QVERIFY(set.Bof());
        QCOMPARE(set.RecNo(), 1);
        set.Last();
        QVERIFY(set.Eof());
        // Moving on from the end keeps the cursor on the last row. Record numbers start at 1, so
        // it stays at 3.
        set.Next();
        QVERIFY(set.Eof());
        QCOMPARE(set.RecNo(), 3);
        set.Prior();
        QCOMPARE(set.FieldByName("ID").AsString(), QString("B"));
        // Locate respects case, and a search that finds nothing leaves the cursor where it was, on
        // record 2.
        QVERIFY(!set.Locate({"ID"}, {QString("b")}));
        QCOMPARE(set.RecNo(), 2);
        QVERIFY(set.Locate({"ID", "VAL"}, {QString("C"), 3}));
        QCOMPARE(set.RecNo(), 3);
        int scrolls = 0;
        // Set only now, so the earlier moves do not count. Going from record 3 to record 1 is one
        // scroll, not one for each row passed.
        set.AfterScroll = [&](ClientDataSet &) { ++scrolls; };
        set.First();
        QCOMPARE(scrolls, 1);
    }

    void movingPostsThePendingEdit()
    {
        ClientDataSet set;
        set.setData(abcPacket());
        set.Edit();
        set.FieldByName("VAL").setAsInteger(11);
        // Leaving the row posts the edit as Post would, so a walk over the rows must not be
        // started with changes that are meant to be cancelled.
        set.Next();
        QCOMPARE(set.State(), DataSetState::Browse);
        QCOMPARE(contents(set), QString("A11 B2 C3"));
    }

    // ---- bookmarks ----
    void bookmarks()
    {
        ClientDataSet set;
        set.setData(abcPacket());
        locate(set, "B");
        // The bookmark belongs to the row and not to its position or the cursor. It holds while
        // other rows are edited and added.
        Bookmark b = set.GetBookmark();
        locate(set, "A");
        set.Edit();
        set.FieldByName("VAL").setAsInteger(5);
        set.Post();
        set.Append();
        set.FieldByName("ID").setAsString("D");
        set.Post();
        QVERIFY(set.BookmarkValid(b));
        set.GotoBookmark(b);
        QCOMPARE(set.FieldByName("ID").AsString(), QString("B"));

        set.setFilter("ID <> 'B'");
        set.setFiltered(true);
        // Hidden is not gone: the bookmark is invalid only while the filter leaves its row out,
        // and valid again afterwards.
        QVERIFY(!set.BookmarkValid(b)); // hidden by the filter
        set.setFiltered(false);
        QVERIFY(set.BookmarkValid(b));

        // Even the set's own packet brings new rows. Bookmarks taken before a load are lost
        // although the values are the same.
        set.setData(set.Data()); // rows replaced by a packet
        QVERIFY(!set.BookmarkValid(b));
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.GotoBookmark(b));

        locate(set, "C");
        b = set.GetBookmark();
        set.Delete();
        QVERIFY(!set.BookmarkValid(b));
        // Takes the bookmark by reference and empties it, so the variable cannot be used again by
        // mistake.
        set.FreeBookmark(b);
        QVERIFY(b.isNull());
    }

    // ---- events ----
    void beforeInsertCanRefuse()
    {
        // The handler refuses by throwing, and the exception reaches the caller of Insert or
        // Append. It runs before the set changes, so state, rows and log are untouched.
        ClientDataSet set;
        set.setData(abcPacket());
        set.BeforeInsert = [](ClientDataSet &) { throw SilentAbort(); };
        QVERIFY_THROWS_EXCEPTION(SilentAbort, set.Insert());
        QVERIFY_THROWS_EXCEPTION(SilentAbort, set.Append());
        QCOMPARE(set.State(), DataSetState::Browse);
        QCOMPARE(set.RecordCount(), 3);
        QCOMPARE(set.ChangeCount(), 0);
    }

    // A calculated value is worked out when it is first read, then kept until the row changes.
    // Loading a thousand rows must therefore not call the handler at all.
    void calculatedFieldsAreLazyAndFollowChanges()
    {
        ClientDataSet set;
        set.setFieldDefs(
            {FieldDef::text("ID", 4), FieldDef::integer("VAL"), FieldDef::text("SHOWN", 5).asCalculated()});
        int calls = 0;
        // Inside this handler the calculated field may be written although the set is not in edit
        // state. Anywhere else the same write throws, as the last check shows.
        set.OnCalcFields = [&](ClientDataSet &s) {
            ++calls;
            s.FieldByName("SHOWN").setAsString(s.FieldByName("ID").AsString() + "=" + s.FieldByName("VAL").AsString() +
                                               "...");
        };
        QVector<QVector<QVariant>> rows;
        for (int i = 0; i < 1000; ++i)
            rows.push_back({QString::number(i), qlonglong(i)});
        set.setData(DataPacket::fromRows(rowFields(), rows));
        QCOMPARE(calls, 0);
        // Record numbers start at 1 and the values at 0, so record 6 holds 5. The handler writes
        // "5=5...", six characters, and the field keeps five.
        set.setRecNo(6);
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("5=5..")); // cut to the field's size
        QCOMPARE(calls, 1);
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("5=5.."));
        QCOMPARE(calls, 1);
        set.Edit();
        set.FieldByName("VAL").setAsInteger(7);
        // A write to VAL drops the kept value at once, so the row already shows the new result
        // before it is posted.
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("5=7.."));
        set.Post();
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("5=7.."));
        // valueAt counts rows and fields from 0: row 999 is the last one and field 2 is SHOWN.
        // "999=999..." is cut to "999=9".
        QCOMPARE(set.valueAt(999, 2).toString(), QString("999=9"));
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.FieldByName("SHOWN").setAsString("x"));
    }

    // ---- packets ----
    void badPacketsLeaveTheDataSetAlone_data()
    {
        // Each packet has one thing wrong with it, and the second column is the part of the
        // message that has to name it.
        QTest::addColumn<DataPacket>("packet");
        QTest::addColumn<QString>("mentions");
        const QVector<QVariant> ok{QString("Z"), qlonglong(9)};
        QTest::newRow("missing declared field")
            << DataPacket({FieldDef::text("ID", 4)}, {{RowState::Unmodified, {QString("Z")}, {QString("Z")}}})
            << "'VAL' falta no pacote";
        QTest::newRow("wrong kind") << DataPacket({FieldDef::text("ID", 4), FieldDef::dateTime("VAL")}, {})
                                    << "'VAL' é declarado como inteiro";
        // The earlier values of an edit, kept sparsely: field 1 held 8 before it became 9.
        const SparseValues before{{1}, {qlonglong(8)}};
        QTest::newRow("change log out of range")
            << DataPacket(rowFields(), {{RowState::Modified, ok, ok}}, {{ChangeKind::Edit, 4, before}}) << "linha 5";
        // A delete entry is consistent only with a row marked as deleted, and this one is
        // unmodified.
        QTest::newRow("delete of a live row")
            << DataPacket(rowFields(), {{RowState::Unmodified, ok, ok}}, {{ChangeKind::Delete, 0, {}}})
            << "não está excluída";
        QTest::newRow("logged value of another type")
            << DataPacket(rowFields(), {{RowState::Modified, ok, ok}},
                          {{ChangeKind::Edit, 0, SparseValues{{1}, {QString("nine")}}}})
            << "'VAL'";
        // Field index 2 is one past the end, as the layout has only the indexes 0 and 1.
        QTest::newRow("logged field that does not exist")
            << DataPacket(rowFields(), {{RowState::Modified, ok, ok}},
                          {{ChangeKind::Edit, 0, SparseValues{{2}, {QString("nine")}}}})
            << "campo que não existe";
        QTest::newRow("null packet") << DataPacket() << "vazio";
    }

    void badPacketsLeaveTheDataSetAlone()
    {
        QFETCH(DataPacket, packet);
        QFETCH(QString, mentions);
        ClientDataSet set("cdsRows");
        set.setFieldDefs(rowFields());
        set.setData(abcPacket());
        // The cursor is moved off the first row, so that a refused packet which reset it would be
        // noticed.
        locate(set, "B");
        try {
            set.setData(packet);
            QFAIL("the packet was accepted");
        } catch (const DataSetError &e) {
            QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
        }
        QCOMPARE(contents(set), QString("A1 B2 C3"));
        // contents() has just walked the rows and returned to its bookmark, so this also shows
        // that the bookmarks of the old rows still hold.
        QCOMPARE(set.FieldByName("ID").AsString(), QString("B"));
    }

    // A packet handed out keeps its values whatever the data set does afterwards.
    void packetsTakenStayAsTheyWere()
    {
        // One packet is taken before the edits and one in between. Everything after that touches
        // the same rows in the set, to show that the packets share nothing that can change.
        ClientDataSet set("cdsRows");
        set.setData(abcPacket());
        const DataPacket loaded = set.Data();
        locate(set, "B");
        set.Edit();
        set.FieldByName("ID").setAsString("BBBB");
        set.FieldByName("VAL").setAsInteger(20);
        set.Post();
        const DataPacket edited = set.Data();
        locate(set, "A");
        set.Delete();
        set.Append();
        set.FieldByName("ID").setAsString("D");
        set.Post();
        // Brings back A and the old B and drops D. Only the change of C to Z comes after it, and
        // the merge makes that one permanent, hence A1 B2 Z3.
        set.CancelUpdates();
        locate(set, "C");
        set.Edit();
        set.FieldByName("ID").setAsString("Z");
        set.Post();
        set.MergeChangeLog();

        QCOMPARE(loaded, abcPacket());
        QCOMPARE(loaded.row(1).current, (QVector<QVariant>{QString("B"), qlonglong(2)}));
        // The second packet keeps both sides of the row, the edited values as current and the
        // original ones as loaded.
        QCOMPARE(edited.row(1).current, (QVector<QVariant>{QString("BBBB"), qlonglong(20)}));
        QCOMPARE(edited.row(1).loaded, (QVector<QVariant>{QString("B"), qlonglong(2)}));
        QCOMPARE(edited.changes().size(), 1);
        QCOMPARE(contents(set), QString("A1 B2 Z3"));
    }

    // A text edit writes the new text elsewhere and points its cell at it: a longer or shorter
    // text never reaches into its neighbours.
    void textEditsOfAnyLengthLeaveTheOtherCellsAlone()
    {
        ClientDataSet set("cdsRows");
        set.setData(abcPacket());
        const auto setId = [&](const char *at, const QString &to) {
            locate(set, at);
            set.Edit();
            set.FieldByName("ID").setAsString(to);
            set.Post();
        };
        // Four characters but six bytes in UTF-8. The text is kept whole in a field of size 4, so
        // the size counts characters.
        setId("B", "Bébé"); // longer, and more bytes than characters
        QCOMPARE(contents(set), QString("A1 Bébé2 C3"));
        setId("Bébé", "");
        QCOMPARE(contents(set), QString("A1 2 C3"));
        setId("A", "AAAA");
        setId("AAAA", "x");
        QCOMPARE(contents(set), QString("x1 2 C3"));
        set.First();
        set.Edit();
        // Clear makes the value null, which is not the same as the empty text written to B above.
        // The packet has to keep the two apart.
        set.FieldByName("ID").Clear();
        set.Post();
        QVERIFY(set.FieldByName("ID").IsNull());
        // One entry for each post: two on B, two on A, and the Clear.
        QCOMPARE(set.ChangeCount(), 5);

        const DataPacket p = set.Data();
        QVERIFY(!p.value(0, 0).isValid());
        QCOMPARE(p.value(1, 0), QVariant(QString("")));
        QCOMPARE(p.value(2, 0), QVariant(QString("C")));
        // The loaded value is the one from the packet, however many edits came after it.
        QCOMPARE(p.loadedValue(0, 0), QVariant(QString("A")));
        QCOMPARE(p.loadedValue(1, 0), QVariant(QString("B")));
        // Each logged edit holds only the text it replaced.
        QCOMPARE(p.changes()[0].before, (SparseValues{{0}, {QString("B")}}));
        // The second entry holds the text left by the first, not the loaded "B". Undoing therefore
        // goes back one step at a time, from the last entry to the first.
        QCOMPARE(p.changes()[1].before, (SparseValues{{0}, {QString("Bébé")}}));
        QCOMPARE(p.changes()[4].before, (SparseValues{{0}, {QString("x")}}));
        set.CancelUpdates();
        QCOMPARE(set.Data(), abcPacket());
    }

    // Cancelling restores every loaded value as it was, Null included, whatever the edits did.
    void cancelUpdatesRestoresTheLoadedValuesExactly()
    {
        // One field of each of five kinds, since a value of each kind has to survive the way back.
        const QVector<FieldDef> fields{FieldDef::text("ID", 4), FieldDef::integer("VAL"), FieldDef::floating("X"),
                                       FieldDef::boolean("B"), FieldDef::dateTime("AT")};
        // The single millisecond would show any rounding of the time.
        const QDateTime at(QDate(2024, 3, 1), QTime(8, 0, 0, 1));
        const DataPacket original =
            DataPacket::fromRows(fields, {{QString("A"), qlonglong(1), 0.5, true, at},
                                          {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
                                          {QString("C"), qlonglong(3), -1.0, false, at.addDays(1)}});
        ClientDataSet set("cdsAll");
        set.setData(original);
        // The edits go both ways between null and a value: the first row loses some of its values,
        // the second, loaded with nulls alone, gains all of them.
        const QVector<QVariant> edits[] = {{QVariant(), qlonglong(10), QVariant(), false, QVariant()},
                                           {QString("BB"), qlonglong(20), 2.25, true, at.addSecs(1)},
                                           {QString("CCCC"), QVariant(), 3.5, QVariant(), at}};
        for (int r = 0; r < 3; ++r) {
            set.setRecNo(r + 1);
            set.Edit();
            for (int f = 0; f < fields.size(); ++f)
                set.FieldAt(f).setValue(edits[r][f]);
            set.Post();
        }
        set.setRecNo(2);
        // Deletes a row that has just been edited, so undoing has to bring the row back and then
        // its nulls. With the row appended next, the count is 3 again, which alone would prove
        // nothing.
        set.Delete();
        set.Append();
        set.FieldByName("ID").setAsString("NEW");
        set.Post();
        QCOMPARE(set.RecordCount(), 3);
        set.CancelUpdates();
        QCOMPARE(set.Data(), original);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(set.Data().row(r), original.row(r));
    }

    // Columns hold only their field's kind and every row's value: such rows never make a packet.
    void rowsThatDoNotFitTheFieldsMakeNoPacket_data()
    {
        QTest::addColumn<QVector<QVariant>>("loaded");
        QTest::addColumn<QVector<QVariant>>("current");
        QTest::addColumn<QString>("mentions");
        const QVector<QVariant> ok{QString("Z"), qlonglong(9)};
        // Loaded and current values are checked separately, and each has to supply a value for
        // every field: one value for the two fields is refused with both numbers in the message.
        QTest::newRow("short row") << ok << QVector<QVariant>{QString("Z")} << "tem 1 valores atuais para 2 campos";
        QTest::newRow("short loaded row") << QVector<QVariant>{QString("Z")} << ok << "1 valores carregados";
        QTest::newRow("value of another type") << ok << QVector<QVariant>{QString("Z"), QString("nine")} << "'VAL'";
    }

    void rowsThatDoNotFitTheFieldsMakeNoPacket()
    {
        QFETCH(QVector<QVariant>, loaded);
        QFETCH(QVector<QVariant>, current);
        QFETCH(QString, mentions);
        try {
            // The constructor itself does the checking, so a packet with rows that do not fit
            // never comes to exist and the set does not have to look for them.
            DataPacket(rowFields(), {{RowState::Unmodified, loaded, current}});
            QFAIL("the rows made a packet");
        } catch (const DataSetError &e) {
            QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
        }
    }

    void packetsMapColumnsByName()
    {
        ClientDataSet set;
        // Declared in another order than the packet has them and with a shorter ID, so a match by
        // position would put values in the wrong field.
        set.setFieldDefs({FieldDef::integer("VAL"), FieldDef::text("ID", 1)});
        const QVector<QVariant> v{QString("Long"), qlonglong(3), QString("extra")};
        // Names match whatever their case, "id" with ID, and MORE, which the set does not declare,
        // is dropped. Data() then hands out the declared layout, with VAL first.
        set.setData(DataPacket({FieldDef::text("id", 4), FieldDef::integer("VAL"), FieldDef::text("MORE", 5)},
                               {{RowState::Unmodified, v, v}}));
        QCOMPARE(set.FieldCount(), 2);
        QCOMPARE(set.FieldByName("ID").AsString(), QString("L")); // cut to the declared size
        QCOMPARE(set.FieldByName("VAL").AsInteger(), 3);
        QCOMPARE(set.Data().fields().first().name, QString("VAL"));
    }

    // ---- one value on every row ----
    // Setting a field on every row at once leaves the packet (values, row states, change log) an
    // edit and a post per row would, whatever the data set went through before.
    void everyRowAtOnceIsAnEditPerRow_data()
    {
        // Prepares two equal sets in the same way; changed is the number of rows that
        // setOnEveryRow should report.
        QTest::addColumn<Scenario>("before");
        QTest::addColumn<int>("changed");
        // An edit of the row `id`, posted or not.
        const auto edit = [](const char *id, const char *field, const QVariant &value, bool post) {
            // Captures by copy, because the scenario runs after this function has returned. The
            // two pointers stay valid since they are given string literals.
            return Scenario([=](ClientDataSet &s) {
                locate(s, id);
                s.Edit();
                s.FieldByName(field).setValue(value);
                if (post)
                    s.Post();
            });
        };
        QTest::newRow("as loaded") << Scenario([](ClientDataSet &) {}) << 3;
        // B already holds 9, so only A and C change. The loop with a post per row agrees, as
        // posting an unchanged row logs nothing.
        QTest::newRow("a row holding the value already") << edit("B", "VAL", qlonglong(9), true) << 2;
        QTest::newRow("a row edited before") << edit("B", "ID", QString("Z"), true) << 3;
        QTest::newRow("a deleted row") << Scenario([](ClientDataSet &s) {
            locate(s, "C");
            s.Delete();
        }) << 2;
        QTest::newRow("an inserted row") << Scenario([](ClientDataSet &s) {
            s.Append();
            s.FieldByName("ID").setAsString("D");
            s.Post();
        }) << 4;
        // The edit is left open on purpose. setOnEveryRow has to post it first, as moving the
        // cursor does in the other set, and end in browse state.
        QTest::newRow("an edit pending") << edit("A", "ID", QString("Z"), false) << 3;
        QTest::newRow("changes not logged") << Scenario([](ClientDataSet &s) { s.setLogChanges(false); }) << 3;
    }

    void everyRowAtOnceIsAnEditPerRow()
    {
        QFETCH(Scenario, before);
        QFETCH(int, changed);
        ClientDataSet atOnce, perRow;
        for (ClientDataSet *s : {&atOnce, &perRow}) {
            s->setData(abcPacket());
            before(*s);
        }
        QCOMPARE(atOnce.setOnEveryRow(atOnce.FieldIndex("VAL"), qlonglong(9)), changed);
        for (perRow.First(); !perRow.Eof(); perRow.Next()) {
            perRow.Edit();
            perRow.FieldByName("VAL").setAsInteger(9);
            perRow.Post();
        }
        QCOMPARE(atOnce.State(), DataSetState::Browse);
        QCOMPARE(atOnce.Data(), perRow.Data());
        // Equal packets have to behave equally afterwards too, so both are undone. With logging
        // off nothing is undone, and both keep the 9.
        atOnce.CancelUpdates();
        perRow.CancelUpdates();
        QCOMPARE(contents(atOnce), contents(perRow));
    }

    // Bound controls hear of it once, the cursor stays on its row, and calculated values follow.
    void everyRowAtOnceRepaintsOnceAndKeepsTheCursor()
    {
        ClientDataSet set;
        set.setFieldDefs(
            {FieldDef::text("ID", 4), FieldDef::integer("VAL"), FieldDef::text("SHOWN", 8).asCalculated()});
        set.OnCalcFields = [](ClientDataSet &s) {
            s.FieldByName("SHOWN").setAsString(s.FieldByName("ID").AsString() + "=" + s.FieldByName("VAL").AsString());
        };
        set.setData(abcPacket());
        locate(set, "B");
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("B=2"));
        CountingObserver o;
        // Added after the cursor was placed, so only what setOnEveryRow causes is counted.
        set.addObserver(&o);
        set.setOnEveryRow(set.FieldIndex("VAL"), qlonglong(5));
        // One change notice for the whole set, and none for single records, the cursor or the
        // state.
        QCOMPARE(o.changed, 1);
        QCOMPARE(o.total(), 1);
        QCOMPARE(set.FieldByName("ID").AsString(), QString("B"));
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("B=5"));
        QCOMPARE(set.setOnEveryRow(set.FieldIndex("VAL"), qlonglong(5)), 0);
        QCOMPARE(o.total(), 1); // nothing changed, nothing to repaint
        // The observer was declared after the set and is destroyed before it, so it has to be
        // taken off while it still exists.
        set.removeObserver(&o);
    }

    // Cancelling the updates shows each row's loaded values again, its calculated fields
    // included: a calculated value kept from the edit would show what is no longer there.
    void calculatedFieldsFollowTheLoadedValuesAfterCancelUpdates()
    {
        ClientDataSet set;
        set.setFieldDefs(
            {FieldDef::text("ID", 4), FieldDef::integer("VAL"), FieldDef::text("SHOWN", 8).asCalculated()});
        set.OnCalcFields = [](ClientDataSet &s) {
            s.FieldByName("SHOWN").setAsString(s.FieldByName("ID").AsString() + "=" + s.FieldByName("VAL").AsString());
        };
        set.setData(abcPacket());
        // Reads the calculated field on each row, so every row holds a kept value afterwards. It
        // leaves the cursor at the end, which is why B is located again before the cancel.
        const auto shown = [&] {
            QStringList out;
            for (set.First(); !set.Eof(); set.Next())
                out << set.FieldByName("SHOWN").AsString();
            return out.join(' ');
        };
        QCOMPARE(shown(), QString("A=1 B=2 C=3"));
        locate(set, "B");
        set.Edit();
        set.FieldByName("VAL").setAsInteger(9);
        set.Post();
        set.Append();
        set.FieldByName("ID").setAsString("D");
        set.FieldByName("VAL").setAsInteger(4);
        set.Post();
        QCOMPARE(shown(), QString("A=1 B=9 C=3 D=4"));
        locate(set, "B");
        set.CancelUpdates();
        // Read without moving the cursor first, since a move might refresh the value and hide a
        // stale one.
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("B=2")); // the current row at once
        QCOMPARE(shown(), QString("A=1 B=2 C=3"));

        // The same check for values changed by setOnEveryRow, which reaches the rows without an
        // Edit and Post in this test.
        set.setOnEveryRow(set.FieldIndex("VAL"), qlonglong(5));
        QCOMPARE(shown(), QString("A=5 B=5 C=5"));
        set.CancelUpdates();
        QCOMPARE(shown(), QString("A=1 B=2 C=3"));
    }

    // Under a filter only the rows shown change; a row the new value hides leaves the cursor on the
    // nearest row after it.
    void everyRowAtOnceSetsTheRowsShown()
    {
        ClientDataSet set;
        set.setData(abcPacket());
        set.setFilter("ID <> 'C'");
        set.setFiltered(true);
        QCOMPARE(set.setOnEveryRow(set.FieldIndex("VAL"), qlonglong(7)), 2);
        set.setFiltered(false);
        QCOMPARE(contents(set), QString("A7 B7 C3"));

        // Of A7 B7 C3 only C passes the filter. Its new ID takes it out of view as well, so one
        // row is changed and the set then looks empty.
        set.setFilter("VAL < 5 AND ID <> 'Z'");
        set.setFiltered(true);
        locate(set, "C");
        QCOMPARE(set.setOnEveryRow(set.FieldIndex("ID"), QString("Z")), 1);
        QVERIFY(set.IsEmpty());
        set.setFiltered(false);
        QCOMPARE(contents(set), QString("A7 B7 Z3"));

        // Hides only a row with ID B and VAL 8, so all three rows are shown at first. All three
        // are counted as changed, including B, which disappears through its own change, and the
        // cursor moves on to Z and not back to A.
        set.setFilter("ID <> 'B' OR VAL <> 8");
        set.setFiltered(true);
        locate(set, "B");
        QCOMPARE(set.setOnEveryRow(set.FieldIndex("VAL"), qlonglong(8)), 3);
        QCOMPARE(contents(set), QString("A8 Z8"));
        QCOMPARE(set.FieldByName("ID").AsString(), QString("Z"));
    }

    // A read-only field, a calculated one and a set that is not open are refused before any row is
    // touched: the log stays empty and the values stay as loaded.
    void everyRowAtOnceRefusesFieldsThatCannotChange()
    {
        ClientDataSet set;
        set.setFieldDefs(
            {FieldDef::text("ID", 4), FieldDef::integer("VAL"), FieldDef::text("SHOWN", 8).asCalculated()});
        set.setData(abcPacket());
        set.FieldByName("ID").setReadOnly(true);
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.setOnEveryRow(set.FieldIndex("ID"), QString("Z")));
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.setOnEveryRow(set.FieldIndex("SHOWN"), QString("Z")));
        QCOMPARE(set.ChangeCount(), 0);
        QCOMPARE(contents(set), QString("A1 B2 C3"));
        ClientDataSet closed;
        closed.setFieldDefs(rowFields());
        // The field and the value would be fine in an open set, so being closed is the only reason
        // left to refuse.
        QVERIFY_THROWS_EXCEPTION(DataSetError, closed.setOnEveryRow(1, qlonglong(1)));
    }

    // ---- controls ----
    void disabledControlsHearOneChangeAtTheEnd()
    {
        ClientDataSet set;
        set.setData(abcPacket());
        CountingObserver o;
        set.addObserver(&o);
        // The calls nest: after two of them the first EnableControls still leaves the controls
        // disabled, and only the second sends the notice.
        set.DisableControls();
        set.DisableControls();
        for (set.First(); !set.Eof(); set.Next()) {
            set.Edit();
            set.FieldByName("VAL").setAsInteger(0);
            set.Post();
        }
        set.EnableControls();
        QVERIFY(set.ControlsDisabled());
        QCOMPARE(o.total(), 0);
        set.EnableControls();
        QVERIFY(!set.ControlsDisabled());
        // The moves, edits and posts of the whole loop arrive as a single dataSetChanged.
        // Observers therefore have to read everything again and not just one record.
        QCOMPARE(o.changed, 1);
        QCOMPARE(o.total(), 1);
        // An extra call sends no further change notice and does not upset the count for later
        // pairs.
        set.EnableControls(); // unbalanced extra call is harmless
        set.Next();
        set.removeObserver(&o);
        set.First();
        // Checks changed alone, because the Next above ran with the observer still attached and
        // may have reported a cursor move.
        QCOMPARE(o.changed, 1);
    }
};

// Runs with a QCoreApplication only, so what is tested here has to work without a screen.
QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
