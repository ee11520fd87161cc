/*
 * Tests the grid, and in two tests the memo, on an in-memory data set, with simulated keys and
 * clicks and with pixels read back from what was painted. Before each test init() builds the data
 * set, the source and the grid, loads 50 rows and shows the grid; cleanup() deletes them in
 * reverse order. A test then acts at one end, by a key or click on the grid or a call on the data
 * set, and checks the effect at the other. Tests that put the grid into a form of their own must
 * take it back before that form is destroyed.
 */
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SilentAbort.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridCanvas.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Question.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace ds;
using namespace ui;

class TestDBGrid : public QObject {
    Q_OBJECT

    ClientDataSet *set = nullptr;
    DataSource *source = nullptr;
    DBGrid *grid = nullptr;
    // What the error display received during the current test; a test can so check that a refusal
    // stayed silent.
    QStringList errors;

    // Row i gets i as its code, padded to four digits. Grid rows count from 0 and RecNo from 1, so
    // "0007" is in grid row 7 and is record 8.
    void load(int rows)
    {
        QVector<QVector<QVariant>> data;
        for (int i = 0; i < rows; ++i)
            data.push_back({QString("N"), QString("%1").arg(i, 4, 10, QChar('0')), QString()});
        // CDFILIAL is not marked read-only here but in init()'s field definitions;
        // editingOnlyWhereAllowed() relies on that mark outlasting the load.
        set->setData(
            DataPacket::fromRows({FieldDef::fixedText("IDMARCADO", 1), FieldDef::text("CDFILIAL", 4).label("Código"),
                                  FieldDef::text("DSOBS", 80).label("Observação")},
                                 data));
    }

    // The cell's rectangle in viewport coordinates: clicks on the viewport use it as it is, while
    // a shot of the whole grid needs it mapped first.
    QRect cell(int row, int column) const { return grid->visualRect(grid->model()->index(row, column)); }

private slots:
    void init()
    {
        errors.clear();
        setErrorDisplay([this](const QString &m) { errors << m; });
        set = new ClientDataSet("cdsRows");
        set->setFieldDefs({FieldDef::fixedText("IDMARCADO", 1),
                           FieldDef::text("CDFILIAL", 4).label("Código").readOnlyField(),
                           FieldDef::text("DSOBS", 80).label("Observação")});
        source = new DataSource;
        source->setDataSet(set);
        grid = new DBGrid;
        grid->resize(400, 300);
        // One line for each column: field, title, width. CDFILIAL leaves its title empty and so
        // shows the field's label, "Código".
        grid->setColumnsText("IDMARCADO|\u2714|17\nCDFILIAL||36\nDSOBS||120");
        grid->setDataSource(source);
        load(50);
        grid->show();
        // Clicks, focus and visualRect() need a grid that is laid out and on screen, so no test
        // starts before that.
        QVERIFY(QTest::qWaitForWindowExposed(grid));
    }

    // Qt Test calls this after a failed test too, so the grid must by then belong to no form that
    // has been destroyed.
    void cleanup()
    {
        delete grid;
        delete source;
        delete set;
    }

    void titlesComeFromTheLayoutOrTheFieldLabel()
    {
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QString("\u2714"));
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QString("Código"));
        QCOMPARE(grid->columnWidth(0), 17);
        QCOMPARE(grid->columnWidth(2), 120);
    }

    void cursorFollowsTheGridAndBack()
    {
        // Moving the grid moves the data set: row 7 is record 8. In the other direction
        // setRecNo(3) selects row 2, and the column stays where it was.
        grid->setCurrentIndex(grid->model()->index(7, 2));
        QCOMPARE(set->RecNo(), 8);
        QCOMPARE(grid->SelectedFieldName(), QString("DSOBS"));
        set->setRecNo(3);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(grid->currentIndex().column(), 2);
    }

    void clicksAndKeysReachTheirHandlers()
    {
        QStringList seen;
        // Records RecNo as well, to show that the data set is already on the clicked row when the
        // handler runs: grid row 4 gives record 5.
        grid->OnCellClick = [&](const GridColumn &c) {
            seen << "cell:" + c.FieldName + ":" + QString::number(set->RecNo());
        };
        grid->OnTitleClick = [&](const GridColumn &c) { seen << "title:" + c.FieldName; };
        grid->OnKeyDown = [&](quint16 &key, Qt::KeyboardModifiers) { seen << "key:" + QString::number(key); };
        int colEnters = 0;
        grid->OnColEnter = [&] { ++colEnters; };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(4, 0).center());
        const QHeaderView *header = grid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Space);
        QTest::keyClick(grid, Qt::Key_F9);
        // The handler gets Windows virtual key codes, not Qt's: Space is 32 in both, but F9
        // arrives as 120, which is not the value of Qt::Key_F9.
        QCOMPARE(seen, QStringList({"cell:IDMARCADO:5", "title:CDFILIAL", "key:32", "key:120"}));
        QCOMPARE(set->RecNo(), 5); // the title click selected nothing
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(4, 2).center());
        // The first click, in column 0, must not have counted; the second goes from column 0 to
        // column 2 and counts once.
        QCOMPARE(colEnters, 1);
    }

    void keyHandlerCanSwallowTheKey()
    {
        // The key is passed by reference, and a handler that sets it to 0 keeps it from the grid.
        // Down is 40, so the cursor stays on record 1.
        grid->OnKeyDown = [](quint16 &key, Qt::KeyboardModifiers) {
            if (key == 40)
                key = 0;
        };
        grid->setFocus();
        set->First();
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(set->RecNo(), 1);
    }

    void paintingHookGetsTheDefaultBackgroundAndCanDraw()
    {
        QImage glyph(16, 16, QImage::Format_RGB32);
        glyph.fill(QColor(128, 128, 0));
        // One black pixel on a plain olive field: olive is the colour BrushCopy is told to treat
        // as transparent, so the black must survive and the olive give way to the cell's
        // background.
        glyph.setPixel(5, 5, qRgb(0, 0, 0));
        QList<QColor> brushes;
        QList<int> dataCols;
        // Selects row 0 so that one painted cell has gdSelected set; the pixels are checked in row
        // 1, which is not selected.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        grid->OnDrawColumnCell = [&](const QRect &rect, int dataCol, const GridColumn &c, int state) {
            if (c.FieldName != "IDMARCADO")
                return;
            dataCols << dataCol;
            // Read before the hook draws anything, so this is the brush the grid itself prepared
            // for the selected cell.
            if (state & gdSelected)
                brushes.prepend(grid->Canvas().Brush().color());
            grid->Canvas().FillRect(rect);
            // Source and target have the same size, so nothing is scaled: glyph pixel (5, 5) lands
            // 2 + 5 pixels from the cell's left edge and 5 from its top.
            grid->Canvas().BrushCopy(QRect(rect.left() + 2, rect.top(), 16, rect.height()), glyph,
                                     QRect(0, 0, 16, rect.height()), QColor(128, 128, 0));
        };
        // Grabbing paints the grid at once, so the hook has run when this returns.
        const QImage shot = grid->grab().toImage();
        QVERIFY(!dataCols.isEmpty());
        QVERIFY(std::all_of(dataCols.begin(), dataCols.end(), [](int c) { return c == 0; }));
        // The shot covers the whole grid with its header, while cell() counts from the viewport's
        // corner.
        const QPoint origin = grid->viewport()->mapTo(grid, cell(1, 0).topLeft());
        QCOMPARE(QColor(shot.pixel(origin + QPoint(2 + 5, 5))), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(origin + QPoint(2 + 1, 1))), grid->palette().color(QPalette::Base));
        QVERIFY(!brushes.isEmpty());
        QVERIFY(brushes.first() != grid->palette().color(QPalette::Base)); // the selected cell's colour
    }

    void editingOnlyWhereAllowed()
    {
        const QModelIndex obs = grid->model()->index(0, 2);
        const QModelIndex code = grid->model()->index(0, 1);
        QVERIFY(!(grid->model()->flags(obs) & Qt::ItemIsEditable)); // option off
        // A cell is editable only with the option on, a writable field and a source with AutoEdit;
        // the test takes these away one at a time.
        grid->setOption(dgEditing, true);
        QVERIFY(grid->model()->flags(obs) & Qt::ItemIsEditable);
        QVERIFY(!(grid->model()->flags(code) & Qt::ItemIsEditable)); // read-only field
        source->setAutoEdit(false);
        QVERIFY(!(grid->model()->flags(obs) & Qt::ItemIsEditable));
        source->setAutoEdit(true);
        QVERIFY(grid->model()->setData(obs, "nova", Qt::EditRole));
        // Read from the data set's current record, which is still the first after load() and so
        // the one behind the edited cell.
        QCOMPARE(set->FieldByName("DSOBS").AsString(), QString("nova"));
        QCOMPARE(set->ChangeCount(), 1);
        // Calls setData() directly, past the flags a view would look at: the model must refuse a
        // read-only field by itself.
        QVERIFY(!grid->model()->setData(code, "9999", Qt::EditRole));
    }

    void insertRefusedByTheDataSetCreatesNoRow()
    {
        grid->setOption(dgEditing, true);
        // SilentAbort stops the insert without a message, which is why the error list must stay
        // empty below.
        set->BeforeInsert = [](ClientDataSet &) { throw SilentAbort(); };
        grid->setFocus();
        set->Last();
        // Down on the last row and Insert are both ways to ask for a new row; each must meet the
        // refusal.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(set->RecordCount(), 50);
        QCOMPARE(set->State(), DataSetState::Browse);
        QVERIFY(errors.isEmpty());
    }

    void noRowByRowRepaintWhileControlsAreDisabled()
    {
        QSignalSpy changed(grid->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(grid->model(), &QAbstractItemModel::modelReset);
        set->setRecNo(10);
        // From here the grid must hear nothing of the 50 edits; EnableControls() then makes up for
        // them with a single model reset.
        set->DisableControls();
        for (set->First(); !set->Eof(); set->Next()) {
            set->Edit();
            set->FieldByName("IDMARCADO").setAsString("S");
            set->Post();
        }
        // The loop ends at the last record. Going back to record 10 before the controls are
        // enabled lets the grid come back on row 9.
        set->setRecNo(10);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(reset.count(), 0);
        set->EnableControls();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(grid->currentIndex().row(), 9);
        QCOMPARE(grid->model()->index(30, 0).data().toString(), QString("S"));
        // Outside that, an edit repaints its own row and nothing else.
        set->Edit();
        set->FieldByName("IDMARCADO").setAsString("N");
        set->Post();
        QVERIFY(changed.count() > 0);
        // The first argument of dataChanged is the top left index. The count was 0 after the
        // reset, so each signal here comes from the single edit above.
        for (const QList<QVariant> &signal : changed)
            QCOMPARE(signal.at(0).toModelIndex().row(), 9);
        QCOMPARE(reset.count(), 1);
    }

    void memoFollowsItsFieldAndKeepsItsLimit()
    {
        ClientDataSet obs("cdsObservacao");
        obs.setFieldDefs({FieldDef::dateTime("DTMES"), FieldDef::text("DSOBS", 2000)});
        obs.CreateDataSet();
        DataSource obsSource;
        obsSource.setDataSet(&obs);
        // Declared after the source and the data set, so it is destroyed before them.
        DBMemo memo;
        memo.setDataField("DSOBS");
        // Far below the field's own 2000, so it must be the memo's limit that cuts seven typed
        // letters to five.
        memo.setMaxLength(5);
        memo.setDataSource(&obsSource);
        memo.show();
        memo.setFocus();
        QTest::keyClicks(&memo, "abcdefg");
        QCOMPARE(memo.toPlainText(), QString("abcde"));
        QCOMPARE(obs.State(), DataSetState::Insert); // typed into an empty data set
        obs.Post();
        QCOMPARE(obs.FieldByName("DSOBS").AsString(), QString("abcde"));
        // Without AutoEdit the memo turns read-only, so the next key neither starts an edit nor
        // changes the text.
        obsSource.setAutoEdit(false);
        QVERIFY(memo.isReadOnly());
        QTest::keyClicks(&memo, "x");
        QCOMPARE(obs.State(), DataSetState::Browse);
        QCOMPARE(obs.FieldByName("DSOBS").AsString(), QString("abcde"));
        obs.Close();
        QCOMPARE(memo.toPlainText(), QString());
    }

    // A form's Tab walk: out of the memo at once; with dgTabs, within the grid's cells row after
    // row and out of it from its last cell forwards and from its first cell backwards; without
    // dgTabs, out of it from any cell.
    void tabLeavesTheMemoAtOnceAndTheGridFromItsEnds()
    {
        ClientDataSet obs("cdsObservacao");
        obs.setFieldDefs({FieldDef::text("DSOBS", 2000)});
        obs.CreateDataSet();
        DataSource obsSource;
        obsSource.setDataSet(&obs);
        QWidget form;
        auto *memo = new DBMemo(&form);
        memo->setDataField("DSOBS");
        memo->setDataSource(&obsSource);
        QVERIFY(!memo->isReadOnly());
        auto *after = new QLineEdit(&form);
        grid->setParent(&form);
        // Declared after the form, so it runs before the form is destroyed, also when a failed
        // check returns early. The form would otherwise delete the grid as its child, and
        // cleanup() would delete it again.
        const auto giveBack = qScopeGuard([&] {
            grid->setParent(nullptr);
            memo->setDataSource(nullptr);
        });
        QWidget::setTabOrder(memo, grid);
        QWidget::setTabOrder(grid, after);
        new QVBoxLayout(&form);
        for (QWidget *w : {static_cast<QWidget *>(memo), static_cast<QWidget *>(grid), static_cast<QWidget *>(after)})
            form.layout()->addWidget(w);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        // The Tab moved the focus and was not typed into the text.
        QCOMPARE(memo->toPlainText(), QString());
        const auto at = [this](int row, int column) { grid->setCurrentIndex(grid->model()->index(row, column)); };
        // The QPoint holds the row as x and the column as y: QPoint(1, 0) is the first cell of the
        // second row. Hides the member function of the same name within this test.
        const auto cell = [this] { return QPoint(grid->currentIndex().row(), grid->currentIndex().column()); };
        at(0, 0);
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(cell(), QPoint(0, 1));
        at(0, 2);
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(cell(), QPoint(1, 0));
        QTest::keyClick(grid, Qt::Key_Backtab);
        QCOMPARE(cell(), QPoint(0, 2));
        // The last of the 50 rows and the last of the three columns: no cell follows, so Tab
        // leaves the grid.
        at(49, 2);
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        grid->setFocus();
        // One step before the first cell: the first Backtab stays in the grid and reaches (0, 0),
        // the second leaves for the memo.
        at(0, 1);
        QTest::keyClick(grid, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QTest::keyClick(grid, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), memo);
        grid->setOption(dgTabs, false);
        grid->setFocus();
        // A cell in the middle, where Tab would have gone on to the next cell with dgTabs on.
        at(10, 1);
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
    }

    void ctrlDeleteAsksFirstWithConfirmDelete_data()
    {
        // Columns: whether dgConfirmDelete is on, the reply given, how often the question must
        // come, and the rows left of 50.
        QTest::addColumn<bool>("confirmOption");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("confirmed") << true << true << 1 << 49;
        QTest::newRow("refused") << true << false << 1 << 50;
        // The reply is false but never asked for, so it cannot hold the deletion back.
        QTest::newRow("without the option") << false << false << 0 << 49;
    }
    void ctrlDeleteAsksFirstWithConfirmDelete()
    {
        QFETCH(bool, confirmOption);
        QFETCH(bool, answer);
        QFETCH(int, questions);
        QFETCH(int, rowsLeft);
        QStringList asked;
        setQuestionDisplay([&](const QString &q) {
            asked << q;
            return answer;
        });
        grid->setOption(dgConfirmDelete, confirmOption);
        grid->setFocus();
        set->setRecNo(3);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(asked.size(), questions);
        if (questions)
            QCOMPARE(asked[0], QString("Excluir registro?"));
        QCOMPARE(set->RecordCount(), rowsLeft);
        QTest::keyClick(grid, Qt::Key_Delete); // without Ctrl nothing is deleted
        QCOMPARE(set->RecordCount(), rowsLeft);
        // With AutoEdit off even Ctrl+Delete does nothing; in the confirmed case a second deletion
        // would bring the count from 49 to 48.
        source->setAutoEdit(false);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(set->RecordCount(), rowsLeft);
        setQuestionDisplay(nullptr);
    }

    void anUntouchedInsertIsCancelledOnExitWithCancelOnExit_data()
    {
        // The expected rows are the 50 loaded, plus the inserted one where it survives the loss of
        // focus.
        QTest::addColumn<bool>("cancelOnExit");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("rows");
        QTest::newRow("untouched") << true << false << 50;
        QTest::newRow("typed into") << true << true << 51;
        QTest::newRow("without the option") << false << false << 51;
    }
    void anUntouchedInsertIsCancelledOnExitWithCancelOnExit()
    {
        QFETCH(bool, cancelOnExit);
        QFETCH(bool, typed);
        QFETCH(int, rows);
        QWidget form; // the focus leaves the grid for another control of its form
        auto *layout = new QVBoxLayout(&form);
        grid->setParent(&form);
        layout->addWidget(grid);
        struct GiveBack {
            DBGrid *grid;
            ~GiveBack() { grid->setParent(nullptr); }
        } giveBack{grid};
        // Declared after the form, so it is destroyed first and leaves the form's children before
        // the form deletes them.
        QLineEdit other(&form);
        layout->addWidget(&other);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        grid->setOption(dgEditing, true);
        grid->setOption(dgCancelOnExit, cancelOnExit);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(set->State(), DataSetState::Insert);
        // Set through the field, not by keys: a changed value is enough for the insert to count as
        // touched.
        if (typed)
            set->FieldByName("DSOBS").setAsString("digitado");
        other.setFocus();
        // An insert that was not cancelled is still pending here. Posting it makes it a row, 51 in
        // all; a cancelled one leaves 50.
        if (set->State() == DataSetState::Insert)
            set->Post();
        QCOMPARE(set->RecordCount(), rows);
    }

    void theSelectionShowsWithoutFocusOnlyWithAlwaysShowSelection()
    {
        // A child of the grid, so it can take the focus without another window being opened.
        QLineEdit other(grid);
        other.show();
        grid->setCurrentIndex(grid->model()->index(2, 2));
        const QColor base = grid->palette().color(QPalette::Base);
        const auto cellColour = [&] {
            // DSOBS is empty in the loaded rows, so a pixel near the right edge at mid height
            // shows the background and no text.
            const QRect r = cell(2, 2);
            return QColor(grid->viewport()->grab().toImage().pixel(r.right() - 3, r.center().y()));
        };
        grid->setFocus();
        QVERIFY(cellColour() != base);
        other.setFocus();
        grid->setOption(dgAlwaysShowSelection, false);
        QCOMPARE(cellColour(), base);
        grid->setOption(dgAlwaysShowSelection, true);
        QVERIFY(cellColour() != base);
    }

    void theHookKnowsTheRowItPaints()
    {
        QSet<int> rows;
        grid->OnDrawColumnCell = [&](const QRect &, int, const GridColumn &c, int) {
            if (c.FieldName == "CDFILIAL")
                rows << grid->DrawingRow();
        };
        // Painting the viewport runs the hook for the visible rows, and each call notes the row it
        // was made for.
        grid->viewport()->grab();
        QVERIFY(rows.contains(0));
        QVERIFY(rows.contains(3));
        QVERIFY(!rows.contains(-1));
        // Outside painting there is no row, which -1 stands for; the hook itself must never see
        // that value.
        QCOMPARE(grid->DrawingRow(), -1);
    }
};

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
