#include "ClientDataSet.h"
#include "DataSetError.h"
#include "DataSetObserver.h"
#include "SilentAbort.h"

#include <QtTest>
#include <functional>

using namespace ds;

namespace {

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

QString contents(ClientDataSet &set)
{
    QStringList out;
    const Bookmark b = set.GetBookmark();
    for (set.First(); !set.Eof(); set.Next())
        out << set.FieldByName("ID").AsString() + QString::number(set.FieldByName("VAL").AsInteger());
    if (set.BookmarkValid(b))
        set.GotoBookmark(b);
    return out.join(' ');
}

void locate(ClientDataSet &set, const char *id)
{
    QVERIFY(set.Locate({"ID"}, {QString(id)}));
}

using Scenario = std::function<void(ClientDataSet &)>;

struct CountingObserver : DataSetObserver {
    int changed = 0, records = 0, moved = 0, states = 0;
    void dataSetChanged() override { ++changed; }
    void recordChanged(int) override { ++records; }
    void cursorMoved() override { ++moved; }
    void stateChanged() override { ++states; }
    int total() const { return changed + records + moved + states; }
};

} // namespace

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
                 s.Delete();
             },
             "A1 B2 C3", 0},
            {"edit then delete",
             [](ClientDataSet &s) {
                 locate(s, "C");
                 s.Edit();
                 s.FieldByName("VAL").setAsInteger(30);
                 s.Post();
                 s.Delete();
             },
             "A1 B2", 2},
            {"edit twice",
             [](ClientDataSet &s) {
                 locate(s, "A");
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
            QCOMPARE(set.Data(), abcPacket());
        } else if (operation == "merge") {
            set.MergeChangeLog();
            QCOMPARE(contents(set), changed);
            QCOMPARE(set.ChangeCount(), 0);
            for (const PacketRow &r : set.Data().rows()) {
                QCOMPARE(r.state, RowState::Unmodified);
                QCOMPARE(r.loaded, r.current);
            }
            set.CancelUpdates(); // nothing left to undo
            QCOMPARE(contents(set), changed);
        } else {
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
        set.CreateDataSet();
        set.Edit(); // on an empty data set this inserts
        QCOMPARE(set.State(), DataSetState::Insert);
        set.FieldByName("DSGERAPROCARDMATR").setAsString("abcdefgh");
        set.FieldByName("IDOK").setValue("S");
        set.Post();
        QCOMPARE(set.FieldByName("DSGERAPROCARDMATR").AsString(), QString("abcde"));
        QVERIFY(set.FieldByName("IDOK").AsBoolean());
        QVERIFY(set.FieldByName("DTMESCARDAPROVMATR").IsNull());
        QCOMPARE(set.FieldByName("DTMESCARDAPROVMATR").AsDateTime().date(), QDate(1899, 12, 30));
        try {
            set.FieldByName("NOPE");
            QFAIL("an unknown field was found");
        } catch (const DataSetError &e) {
            QCOMPARE(e.message(), QString("cdsObservacao: campo 'NOPE' não encontrado."));
        }
        try {
            set.FieldByName("IDOK").setAsBoolean(false); // browse state
            QFAIL("a field changed outside edit and insert");
        } catch (const DataSetError &e) {
            QCOMPARE(e.message(), QString("cdsObservacao: o conjunto de dados não está em edição nem em inclusão."));
        }
        set.Edit();
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.FieldByName("IDOK").setValue("maybe"));
        set.Cancel();
        QVERIFY(set.FieldByName("IDOK").AsBoolean());
    }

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
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.First());
        set.setData(abcPacket());
        QVERIFY(set.Bof());
        QCOMPARE(set.RecNo(), 1);
        set.Last();
        QVERIFY(set.Eof());
        set.Next();
        QVERIFY(set.Eof());
        QCOMPARE(set.RecNo(), 3);
        set.Prior();
        QCOMPARE(set.FieldByName("ID").AsString(), QString("B"));
        QVERIFY(!set.Locate({"ID"}, {QString("b")}));
        QCOMPARE(set.RecNo(), 2);
        QVERIFY(set.Locate({"ID", "VAL"}, {QString("C"), 3}));
        QCOMPARE(set.RecNo(), 3);
        int scrolls = 0;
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
        QVERIFY(!set.BookmarkValid(b)); // hidden by the filter
        set.setFiltered(false);
        QVERIFY(set.BookmarkValid(b));

        set.setData(set.Data()); // rows replaced by a packet
        QVERIFY(!set.BookmarkValid(b));
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.GotoBookmark(b));

        locate(set, "C");
        b = set.GetBookmark();
        set.Delete();
        QVERIFY(!set.BookmarkValid(b));
        set.FreeBookmark(b);
        QVERIFY(b.isNull());
    }

    // ---- events ----
    void beforeInsertCanRefuse()
    {
        ClientDataSet set;
        set.setData(abcPacket());
        set.BeforeInsert = [](ClientDataSet &) { throw SilentAbort(); };
        QVERIFY_THROWS_EXCEPTION(SilentAbort, set.Insert());
        QVERIFY_THROWS_EXCEPTION(SilentAbort, set.Append());
        QCOMPARE(set.State(), DataSetState::Browse);
        QCOMPARE(set.RecordCount(), 3);
        QCOMPARE(set.ChangeCount(), 0);
    }

    void calculatedFieldsAreLazyAndFollowChanges()
    {
        ClientDataSet set;
        set.setFieldDefs(
            {FieldDef::text("ID", 4), FieldDef::integer("VAL"), FieldDef::text("SHOWN", 5).asCalculated()});
        int calls = 0;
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
        set.setRecNo(6);
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("5=5..")); // cut to the field's size
        QCOMPARE(calls, 1);
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("5=5.."));
        QCOMPARE(calls, 1);
        set.Edit();
        set.FieldByName("VAL").setAsInteger(7);
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("5=7.."));
        set.Post();
        QCOMPARE(set.FieldByName("SHOWN").AsString(), QString("5=7.."));
        QCOMPARE(set.valueAt(999, 2).toString(), QString("999=9"));
        QVERIFY_THROWS_EXCEPTION(DataSetError, set.FieldByName("SHOWN").setAsString("x"));
    }

    // ---- packets ----
    void badPacketsLeaveTheDataSetAlone_data()
    {
        QTest::addColumn<DataPacket>("packet");
        QTest::addColumn<QString>("mentions");
        const QVector<QVariant> ok{QString("Z"), qlonglong(9)};
        QTest::newRow("missing declared field")
            << DataPacket({FieldDef::text("ID", 4)}, {{RowState::Unmodified, {QString("Z")}, {QString("Z")}}})
            << "'VAL' falta no pacote";
        QTest::newRow("wrong kind") << DataPacket({FieldDef::text("ID", 4), FieldDef::dateTime("VAL")}, {})
                                    << "'VAL' é declarado como inteiro";
        QTest::newRow("short row") << DataPacket(rowFields(), {{RowState::Unmodified, ok, {QString("Z")}}})
                                   << "tem 1 valores atuais para 2 campos";
        QTest::newRow("value of another type")
            << DataPacket(rowFields(), {{RowState::Unmodified, ok, {QString("Z"), QString("nine")}}}) << "'VAL'";
        QTest::newRow("change log out of range")
            << DataPacket(rowFields(), {{RowState::Modified, ok, ok}}, {{ChangeKind::Edit, 4, ok}}) << "linha 5";
        QTest::newRow("delete of a live row")
            << DataPacket(rowFields(), {{RowState::Unmodified, ok, ok}}, {{ChangeKind::Delete, 0, ok}})
            << "não está excluída";
        QTest::newRow("null packet") << DataPacket() << "vazio";
    }

    void badPacketsLeaveTheDataSetAlone()
    {
        QFETCH(DataPacket, packet);
        QFETCH(QString, mentions);
        ClientDataSet set("cdsRows");
        set.setFieldDefs(rowFields());
        set.setData(abcPacket());
        locate(set, "B");
        try {
            set.setData(packet);
            QFAIL("the packet was accepted");
        } catch (const DataSetError &e) {
            QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
        }
        QCOMPARE(contents(set), QString("A1 B2 C3"));
        QCOMPARE(set.FieldByName("ID").AsString(), QString("B"));
    }

    void packetsMapColumnsByName()
    {
        ClientDataSet set;
        set.setFieldDefs({FieldDef::integer("VAL"), FieldDef::text("ID", 1)});
        const QVector<QVariant> v{QString("Long"), qlonglong(3), QString("extra")};
        set.setData(DataPacket({FieldDef::text("id", 4), FieldDef::integer("VAL"), FieldDef::text("MORE", 5)},
                               {{RowState::Unmodified, v, v}}));
        QCOMPARE(set.FieldCount(), 2);
        QCOMPARE(set.FieldByName("ID").AsString(), QString("L")); // cut to the declared size
        QCOMPARE(set.FieldByName("VAL").AsInteger(), 3);
        QCOMPARE(set.Data().fields().first().name, QString("VAL"));
    }

    // ---- controls ----
    void disabledControlsHearOneChangeAtTheEnd()
    {
        ClientDataSet set;
        set.setData(abcPacket());
        CountingObserver o;
        set.addObserver(&o);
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
        QCOMPARE(o.changed, 1);
        QCOMPARE(o.total(), 1);
        set.EnableControls(); // unbalanced extra call is harmless
        set.Next();
        set.removeObserver(&o);
        set.First();
        QCOMPARE(o.changed, 1);
    }
};

QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
