/*
 * Plays an operator's key presses into the shell's modal dialogs and checks what the dialogs hand
 * back. initTestCase first installs the Portuguese texts, and init refills the three branches
 * before each test. A test queues its keys with whenModal, then calls ListDialog::run or
 * LookupDialog::choose, which waits until those keys close the dialog. Afterwards it checks the
 * selection text or the row on which the shared dataset stands.
 */
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"
#include "shell/ListDialog.h"
#include "shell/LoginDialog.h"
#include "shell/LookupDialog.h"
#include "shell/QtTranslations.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

namespace {

// Branches 0001 "Um", 0002 "Dois", 0003 "Três", with the marker column the list dialog hides.
void fillBranches(ds::ClientDataSet &set, int rows = 3)
{
    // The definitions come before CreateDataSet, which creates the set from them, and rows can be
    // appended only after that.
    set.setFieldDefs({ds::FieldDef::fixedText("IDMARCADO", 1), ds::FieldDef::text("CDFILIAL", 4).label("Código"),
                      ds::FieldDef::text("NMFILIAL", 30).label("Nome")});
    set.CreateDataSet();
    const QStringList names{"Um", "Dois", "Três"};
    // names has three entries, so rows must not exceed 3. With 0 the set is open but empty.
    for (int r = 0; r < rows; ++r) {
        set.Append();
        set.FieldByName("IDMARCADO").setAsString("N");
        // r + 1 gives "0001" to "0003", which fits the four characters of the field.
        set.FieldByName("CDFILIAL").setAsString(QString("000%1").arg(r + 1));
        set.FieldByName("NMFILIAL").setAsString(names[r]);
        set.Post();
    }
}

// Drops the mark of the shortcut letter, so "&Cancelar" compares equal to "Cancelar" wherever the
// mark stands.
QString plain(QString text)
{
    return text.remove('&');
}

// Searches at any depth and leaves out buttons without text, which tables and line edits may
// contain.
QStringList buttonTexts(QWidget *dialog)
{
    QStringList out;
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (!b->text().isEmpty())
            out << plain(b->text());
    return out;
}

// Runs `act` on the modal dialog once it shows.
void whenModal(std::function<void(QWidget *)> act)
{
    // The timer fires inside the dialog's own event loop, so whenModal has to be called before the
    // dialog opens. If no modal window is up yet, it queues itself again.
    QTimer::singleShot(0, [act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return whenModal(act);
        // Keyboard focus and Alt shortcuts need an active window. A timeout only warns, and act
        // then runs all the same.
        if (!QTest::qWaitForWindowActive(modal))
            qWarning("the dialog did not become active");
        // A check that fails inside `act` returns early: the dialog must not stay open.
        const auto closeIfOpen = qScopeGuard([modal = QPointer<QWidget>(modal)] {
            // The QPointer becomes null if the dialog is destroyed during act, and a dialog
            // already closed by the keys is left alone. Without this guard a failed check would
            // leave run or choose waiting for ever.
            if (modal && modal->isVisible())
                modal->close();
        });
        act(modal);
    });
}

} // namespace

// The shell's own dialogs as the operator uses them, and Qt's texts in the session's language.
class TestShellDialogs : public QObject {
    Q_OBJECT
    ds::ClientDataSet rows;

private slots:
    // Runs once before the tests, so the texts are in place when the first dialog is built.
    void initTestCase() { QVERIFY(useQtTranslations("pt_BR")); }

    void init()
    {
        // Closed first because fillBranches defines and creates the set anew. No test sees rows or
        // a cursor position left by another.
        rows.Close();
        fillBranches(rows);
    }

    void standardButtonsSpeakPortuguese()
    {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                             QDialogButtonBox::No);
        QCOMPARE(plain(box.button(QDialogButtonBox::Cancel)->text()), QString("Cancelar"));
        QCOMPARE(plain(box.button(QDialogButtonBox::Yes)->text()), QString("Sim"));
        QCOMPARE(plain(box.button(QDialogButtonBox::No)->text()), QString("Não"));
        QCOMPARE(plain(box.button(QDialogButtonBox::Ok)->text()), QString("OK"));
        QMessageBox question(QMessageBox::Question, "Confirmação", "Confirma operação?",
                             QMessageBox::Yes | QMessageBox::No);
        // Compares the whole list, so the box must have these two texts, in this order, and no
        // other.
        QCOMPARE(buttonTexts(&question), QStringList({"Sim", "Não"}));
        // Qt counts days from 1 for Monday, so 5 is Friday. The name comes from the default
        // locale, not from a button translation.
        QCOMPARE(QLocale().dayName(5), QString("sexta-feira"));
    }

    void theShellsDialogsUseThem()
    {
        // None of the three dialogs is shown, so their button texts have to be set by the time the
        // constructors end.
        LoginDialog login("127.0.0.1", 50051, rpc::ClientSecurity::plainText(), "MATRIZ");
        QVERIFY(buttonTexts(&login).contains("Cancelar"));
        ListDialog list("Filial", rows, "CDFILIAL", QString(), nullptr);
        QVERIFY(buttonTexts(&list).contains("Cancelar"));
        ui::DataSource source;
        source.setDataSet(&rows);
        LookupDialog lookup("Agrupamento de Filiais", &source, nullptr);
        QVERIFY(buttonTexts(&lookup).contains("Cancelar"));
    }

    // The login's connection opens while the operator types, before he asks to enter.
    void theLoginDialogOpensItsConnectionAsItIsMade()
    {
        QTcpServer server;
        // With no port given, the system picks a free one, which serverPort() then passes to the
        // dialog.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        LoginDialog login("127.0.0.1", server.serverPort(), rpc::ClientSecurity::plainText(), "MATRIZ");
        // This wait does not run the event loop, so the connection has to arrive without any event
        // being handled in this thread.
        QVERIFY(server.waitForNewConnection(5000));
    }

    void listSelectionRoundTrips_data()
    {
        // A selection is the chosen keys with an underscore before, between and after them, or an
        // empty text for none.
        QTest::addColumn<QString>("selection");
        QTest::newRow("nothing") << "";
        QTest::newRow("one key") << "_0002_";
        QTest::newRow("two keys") << "_0001_0003_";
        QTest::newRow("all") << "_0001_0002_0003_";
    }
    void listSelectionRoundTrips()
    {
        QFETCH(QString, selection);
        QString list = selection;
        // Return accepts the dialog untouched. The text was turned into check marks and back, so
        // an error in either direction changes it.
        whenModal([](QWidget *dialog) { QTest::keyClick(dialog->focusWidget(), Qt::Key_Return); });
        // The part before the bar is the title, and the part after it is the message shown when
        // there are no rows.
        ListDialog::run(rows, "CDFILIAL", "Filial|Não há filial cadastrada.", list, nullptr);
        QCOMPARE(list, selection);
    }

    void listCancelKeepsTheTextAndTheSearchFiltersWhatMarkAllMarks()
    {
        QString list = "_0002_";
        whenModal([](QWidget *dialog) {
            auto *search = qobject_cast<QLineEdit *>(dialog->focusWidget());
            QVERIFY(search);
            // The search ignores case and matches inside a name; "Um" has no "s" and is hidden.
            QTest::keyClicks(search, "s"); // "Dois" and "Três"
            QCOMPARE(dialog->findChild<QTableView *>()->model()->rowCount(), 2);
            QTest::keyClick(search, Qt::Key_M, Qt::AltModifier);
            // Retried because the shortcut may take effect a little after the key. 0002 was
            // checked from the start and 0003 is added; the hidden 0001 stays unchecked.
            QTRY_COMPARE(static_cast<ListDialog *>(dialog)->selection(), QString("_0002_0003_"));
            QCOMPARE(dialog->focusWidget(), search);
            // Escape has to drop the added 0003, so list is still "_0002_" after run returns.
            QTest::keyClick(search, Qt::Key_Escape);
        });
        ListDialog::run(rows, "CDFILIAL", "Filial|Não há filial cadastrada.", list, nullptr);
        QCOMPARE(list, QString("_0002_"));

        whenModal([](QWidget *dialog) {
            auto *search = qobject_cast<QLineEdit *>(dialog->focusWidget());
            // "Tr" shows only 0003. Marking it has to keep the check on 0002, which the search
            // hides, so the result holds both keys.
            QTest::keyClicks(search, "Tr");
            QTest::keyClick(search, Qt::Key_M, Qt::AltModifier);
            QTRY_COMPARE(static_cast<ListDialog *>(dialog)->selection(), QString("_0002_0003_"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        ListDialog::run(rows, "CDFILIAL", "Filial|Não há filial cadastrada.", list, nullptr);
        QCOMPARE(list, QString("_0002_0003_"));
    }

    // From the search, Tab leads to the rows, Space checks the current one; Alt+D unchecks what
    // the search shows.
    void listRowsAreCheckedAndUncheckedFromTheKeyboard()
    {
        QString list = "_0001_";
        whenModal([](QWidget *dialog) {
            // Leaves only 0002 in view, so that is the row Space checks after Tab. The hidden 0001
            // keeps its check.
            QTest::keyClicks(dialog->focusWidget(), "Dois");
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            QVERIFY(qobject_cast<QTableView *>(dialog->focusWidget()));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Space);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        ListDialog::run(rows, "CDFILIAL", "Filial|Não há filial cadastrada.", list, nullptr);
        QCOMPARE(list, QString("_0001_0002_"));

        whenModal([](QWidget *dialog) {
            // The dialog opens with both keys checked and an empty search, so all rows are shown
            // and Alt+D clears every check.
            QTest::keyClick(dialog->focusWidget(), Qt::Key_D, Qt::AltModifier);
            QTRY_COMPARE(static_cast<ListDialog *>(dialog)->selection(), QString());
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        ListDialog::run(rows, "CDFILIAL", "Filial|Não há filial cadastrada.", list, nullptr);
        QCOMPARE(list, QString());
    }

    void anEmptyListShowsItsMessageAndKeepsTheText()
    {
        rows.Close();
        fillBranches(rows, 0);
        // The set is empty, so "0001" matches no row. The text must come back unchanged, not
        // reduced to the keys that exist.
        QString list = "_0001_", shown;
        whenModal([&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QVERIFY(box);
            shown = box->windowTitle() + ": " + box->text();
            // Closing the message box is what lets run return.
            box->close();
        });
        ListDialog::run(rows, "CDFILIAL", "Filial|Não há filial cadastrada.", list, nullptr);
        QCOMPARE(shown, QString("Filial: Não há filial cadastrada."));
        QCOMPARE(list, QString("_0001_"));
    }

    void lookupPicksWithEnterFromTheSearchAndCancelsWithEscape()
    {
        ui::DataSource source;
        source.setDataSet(&rows);
        // Filling leaves the cursor on the last row, 0003. Moving to the first makes sure that the
        // later 0003 comes from the choice.
        rows.First();
        whenModal([](QWidget *dialog) {
            auto *search = qobject_cast<QLineEdit *>(dialog->focusWidget());
            QVERIFY(search);
            // Lower case finds "Três", the only name with these letters, so Return in the search
            // box picks 0003 without the focus going to the table.
            QTest::keyClicks(search, "tr");
            QCOMPARE(dialog->findChild<QTableView *>()->model()->rowCount(), 1);
            QTest::keyClick(search, Qt::Key_Return);
        });
        QVERIFY(LookupDialog::choose("Agrupamento de Filiais", &source, "Não há.", nullptr));
        QCOMPARE(rows.FieldByName("CDFILIAL").AsString(), QString("0003"));

        whenModal([](QWidget *dialog) { QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape); });
        // Escape gives false and leaves the dataset on the row chosen before.
        QVERIFY(!LookupDialog::choose("Agrupamento de Filiais", &source, "Não há.", nullptr));
        QCOMPARE(rows.FieldByName("CDFILIAL").AsString(), QString("0003"));

        whenModal([](QWidget *dialog) { QTest::keyClick(dialog->focusWidget(), Qt::Key_Return); });
        QVERIFY(LookupDialog::choose("Agrupamento de Filiais", &source, "Não há.", nullptr));
        QCOMPARE(rows.FieldByName("CDFILIAL").AsString(), QString("0003")); // the current row preselected
    }

    // Down and Up in the search box walk through the rows it shows, the focus staying in it.
    void downAndUpInTheSearchMoveThroughTheRows_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("picked");
        // rows.First() puts the start on 0001, so one Down reaches 0002.
        QTest::newRow("down") << "" << QList<int>{Qt::Key_Down} << "0002";
        // Goes from 0001 to 0002, to 0003 and back to 0002.
        QTest::newRow("down twice, up") << "" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << "0002";
        // The search hides 0001, so the walk starts on 0002, the first row still shown, and Down
        // reaches 0003.
        QTest::newRow("narrowed, down") << "s" << QList<int>{Qt::Key_Down} << "0003"; // "Dois", "Três"
        // The third Down stays on 0003: the walk stops at the end and does not wrap round to the
        // first row.
        QTest::newRow("past the last") << "" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << "0003";
    }
    void downAndUpInTheSearchMoveThroughTheRows()
    {
        QFETCH(QString, search);
        QFETCH(QList<int>, keys);
        QFETCH(QString, picked);
        ui::DataSource source;
        source.setDataSet(&rows);
        rows.First();
        whenModal([&](QWidget *dialog) {
            auto *box = qobject_cast<QLineEdit *>(dialog->focusWidget());
            QVERIFY(box);
            QTest::keyClicks(box, search);
            // The keys go to the search box itself, which has to pass the movement on to the
            // table.
            for (int key : keys)
                QTest::keyClick(box, Qt::Key(key));
            QCOMPARE(dialog->focusWidget(), box);
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(LookupDialog::choose("Agrupamento de Filiais", &source, "Não há.", nullptr));
        QCOMPARE(rows.FieldByName("CDFILIAL").AsString(), picked);

        // In the list dialog, the row reached from the search is the one Space then checks.
        QString list;
        // The lookup left the dataset on the picked row, yet the same keys have to reach the same
        // row here, so the list dialog must start from its first row: with one Down, a start on
        // 0002 would give 0003.
        whenModal([&](QWidget *dialog) {
            QTest::keyClicks(dialog->focusWidget(), search);
            for (int key : keys)
                QTest::keyClick(dialog->focusWidget(), Qt::Key(key));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Space);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        ListDialog::run(rows, "CDFILIAL", "Filial|Não há filial cadastrada.", list, nullptr);
        // The list began empty, so the result holds the one key that Space checked.
        QCOMPARE(list, "_" + picked + "_");
    }
};

QTEST_MAIN(TestShellDialogs)
#include "tst_shelldialogs.moc"
