/*
 * Opens the real report dialogs and answers them from the inside. An ask call blocks in the
 * dialog's own event loop, so a test first queues a zero-delay timer and then makes the call. The
 * timer fires inside that loop, finds the active modal widget, records what it shows in locals of
 * the test and closes it. The comparisons on those locals follow once the call has returned. The
 * progress test needs no timer: its dialog does not block and is looked up under its owner.
 */
#include "reporting/QtReportUi.h"
#include "shell/QtTranslations.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

// The report dialogs made of Qt's own widgets, driven as the operator would.
class TstQtReportUi : public QObject {
    Q_OBJECT
private slots:
    void titlePromptShowsTheWholeTitle_data();
    void titlePromptShowsTheWholeTitle();
    void titlePromptCancelledGivesNoTitle();
    void saveDialogSpeaksTheSessionLanguage_data();
    void saveDialogSpeaksTheSessionLanguage();
    void saveDialogOffersTheKindSuggested_data();
    void saveDialogOffersTheKindSuggested();
    void progressOfPagesSaysWhichPageOfHowMany_data();
    void progressOfPagesSaysWhichPageOfHowMany();
    void largeReportQuestionOffersToGoOnStopOrSaveASpreadsheet_data();
    void largeReportQuestionOffersToGoOnStopOrSaveASpreadsheet();
};

// Runs check on the modal input dialog as soon as it is shown.
static void onInputDialog(const std::function<void(QInputDialog *)> &check)
{
    // Has to be queued before the blocking call, as nothing after that call runs until the dialog
    // closes. The lambda holds its own copy of check, so it outlives this function; what check
    // captures by reference stays valid because the test is still waiting in askTitle.
    QTimer::singleShot(0, [check] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        check(dialog);
    });
}

void TstQtReportUi::titlePromptShowsTheWholeTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("report's own title") << QStringLiteral("Aprovação do Cardápio pela Matriz");
    QTest::newRow("long title") << QStringLiteral("Aprovação do Cardápio pela Matriz — Região Sul, novembro a janeiro");
    QTest::newRow("empty") << QString();
}

void TstQtReportUi::titlePromptShowsTheWholeTitle()
{
    QFETCH(QString, title);
    QWidget owner;
    owner.show();
    int editWidth = 0;
    int textWidth = -1;
    onInputDialog([&](QInputDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>();
        QVERIFY(edit);
        editWidth = edit->width();
        textWidth = edit->fontMetrics().horizontalAdvance(edit->text());
        QCOMPARE(dialog->labelText(), QStringLiteral("Informe o título do relatório:"));
        // Ends the dialog's loop and lets askTitle return, so the widths have to be taken before
        // this.
        dialog->accept();
    });
    QtReportUi ui;
    const auto chosen = ui.askTitle(&owner, QStringLiteral("Título do relatório"),
                                    QStringLiteral("Informe o título do relatório:"), title);
    // An accepted empty title is still an answer: the empty row expects an optional holding an
    // empty string, while nullopt is kept for cancelling.
    QCOMPARE(chosen, std::optional<QString>(title));
    QVERIFY2(editWidth > textWidth, qPrintable(QStringLiteral("edit %1 px, text %2 px").arg(editWidth).arg(textWidth)));
}

void TstQtReportUi::titlePromptCancelledGivesNoTitle()
{
    QWidget owner;
    owner.show();
    onInputDialog([](QInputDialog *dialog) { dialog->reject(); });
    QtReportUi ui;
    QCOMPARE(ui.askTitle(&owner, QStringLiteral("Título do relatório"),
                         QStringLiteral("Informe o título do relatório:"),
                         QStringLiteral("Aprovação do Cardápio pela Matriz")),
             std::nullopt);
}

void TstQtReportUi::saveDialogSpeaksTheSessionLanguage_data()
{
    QTest::addColumn<bool>("documents");
    QTest::newRow("in the documents folder") << true;
    QTest::newRow("in the home folder, without a documents folder") << false;
}

// Qt's own file dialog, on a machine whose locale is not the session's (the tests run in C): its
// labels, the kinds of entry and the dates in Portuguese, starting in the operator's folders.
void TstQtReportUi::saveDialogSpeaksTheSessionLanguage()
{
    QFETCH(bool, documents);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    // On Linux Qt reads user-dirs.dirs from this folder, and the file of whoever runs the tests
    // could name another documents folder. Both variables are set before the dialog looks up where
    // to start.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    const QString start = documents ? home.filePath("Documents") : home.path();
    // Makes the start folder and its single entry in one go. In the second row start is home
    // itself, so no Documents folder exists.
    QVERIFY(QDir().mkpath(start + "/Relatórios"));
    const QDateTime modified = QFileInfo(start + "/Relatórios").lastModified();
    QVERIFY(useQtTranslations("pt_BR"));
    QWidget owner;
    owner.show();
    QString folder, fileLabel, kind, date;
    int dateWidth = 0, dateColumn = 0; // the wider of the date and its heading; the column
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // A failing QVERIFY or QTRY_COMPARE returns from the lambda only; without the guard the
        // dialog would stay open and askSaveFile would keep waiting.
        const auto close = qScopeGuard([dialog] { dialog->reject(); }); // also when a check fails
        folder = dialog->directory().absolutePath();
        fileLabel = dialog->labelText(QFileDialog::FileName);
        auto *view = dialog->findChild<QTreeView *>();
        QVERIFY(view);
        // The file system model fills in the background, so the row may not be there yet; this
        // keeps events running until it appears. Another visible entry in the start folder would
        // break the count.
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 1);
        // Qt's file system model puts the name in column 0, the size in 1, the kind in 2 and the
        // modification date in 3.
        kind = view->model()->index(0, 2, view->rootIndex()).data().toString();
        date = view->model()->index(0, 3, view->rootIndex()).data().toString();
        const QString heading = view->model()->headerData(3, Qt::Horizontal).toString();
        // The header can have another font than the cells, so each text is measured with its own
        // metrics and the wider one sets the limit.
        dateWidth = std::max(view->fontMetrics().horizontalAdvance(date),
                             view->header()->fontMetrics().horizontalAdvance(heading));
        dateColumn = view->columnWidth(3);
    });
    QtReportUi ui;
    // The guard has rejected the dialog, and a cancelled save is reported as an empty path.
    QCOMPARE(ui.askSaveFile(&owner, QStringLiteral("QMV31510")), QString());
    QCOMPARE(folder, start);
    QCOMPARE(fileLabel, QStringLiteral("&Nome do arquivo:"));
    QCOMPARE(kind, QStringLiteral("Pasta"));
    QCOMPARE(date, QLocale(QStringLiteral("pt_BR")).toString(modified, QLocale::ShortFormat));
    QVERIFY2(dateColumn > dateWidth, qPrintable(QStringLiteral("column %1 px, date %2 px").arg(dateColumn).arg(dateWidth)));
}

void TstQtReportUi::saveDialogOffersTheKindSuggested_data()
{
    QTest::addColumn<QString>("suggested"); // {dir}: a folder of the test's
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("chosen");
    const QString pdf = "PDF (*.pdf)", xlsx = "Planilha XLSX (*.xlsx)";
    // A name without an extension is taken as a PDF and gets .pdf added; one that ends in .xlsx
    // keeps its ending and selects the spreadsheet filter.
    QTest::newRow("a report code: the PDF") << "QMV31510" << pdf << "{dir}/QMV31510.pdf";
    QTest::newRow("a spreadsheet's name") << "QMV31510.xlsx" << xlsx << "{dir}/QMV31510.xlsx";
    QTest::newRow("a spreadsheet's path") << "{dir}/sub/ano.xlsx" << xlsx << "{dir}/sub/ano.xlsx";
}

// The spreadsheet offered in place of a large PDF: the dialog opens on its kind, name and folder.
void TstQtReportUi::saveDialogOffersTheKindSuggested()
{
    QFETCH(QString, suggested);
    QFETCH(QString, filter);
    QFETCH(QString, chosen);
    QTemporaryDir home;
    // No Documents folder is made here, so a bare name lands in home: QMV31510 comes back as
    // {dir}/QMV31510.pdf.
    qputenv("HOME", home.path().toUtf8());
    // The third row suggests a path inside sub, so that folder has to exist for the dialog to open
    // on it.
    QVERIFY(QDir().mkpath(home.filePath("sub")));
    const QString dir = home.path();
    QWidget owner;
    owner.show();
    QString selectedFilter;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        selectedFilter = dialog->selectedNameFilter();
        // QFileDialog makes accept protected while QDialog has it public, hence the cast; the call
        // is virtual, so the file dialog's own handling still runs.
        static_cast<QDialog *>(dialog)->accept(); // as the Save button does
    });
    QtReportUi ui;
    QCOMPARE(ui.askSaveFile(&owner, QString(suggested).replace("{dir}", dir)), QString(chosen).replace("{dir}", dir));
    QCOMPARE(selectedFilter, filter);
}

void TstQtReportUi::progressOfPagesSaysWhichPageOfHowMany_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("label");
    // done counts finished pages while the label names the page under way, so it shows done + 1,
    // held at the total: 0 gives 1, 1233 gives 1.234, and 3751 stays at 3.751 instead of passing
    // it.
    QTest::newRow("before the first page") << int(ProgressUnit::Pages) << 0 << "Gravando o PDF...\nPágina 1 de 3.751";
    QTest::newRow("half-way") << int(ProgressUnit::Pages) << 1233 << "Gravando o PDF...\nPágina 1.234 de 3.751";
    QTest::newRow("the last page done") << int(ProgressUnit::Pages) << 3751
                                        << "Gravando o PDF...\nPágina 3.751 de 3.751";
    // A count of rows says nothing about pages, so the label stays the bare caption.
    QTest::newRow("rows") << int(ProgressUnit::Rows) << 1500 << "Gravando o PDF...";
}

void TstQtReportUi::progressOfPagesSaysWhichPageOfHowMany()
{
    QFETCH(int, unit);
    QFETCH(int, done);
    QFETCH(QString, label);
    QWidget owner;
    owner.show();
    QtReportUi ui;
    const auto progress = ui.progress(&owner, QStringLiteral("Gravando o PDF..."), 3751, ProgressUnit(unit));
    auto *dialog = owner.findChild<QProgressDialog *>();
    QVERIFY(dialog);
    QVERIFY(progress->step(done));
    QCOMPARE(dialog->labelText(), label);
}

void TstQtReportUi::largeReportQuestionOffersToGoOnStopOrSaveASpreadsheet_data()
{
    QTest::addColumn<QString>("button"); // empty: Escape
    QTest::addColumn<int>("answer");
    QTest::newRow("Sim") << "Sim" << int(LargeReportAnswer::Draw);
    QTest::newRow("Não") << "Não" << int(LargeReportAnswer::Stop);
    QTest::newRow("the spreadsheet") << "Gravar planilha" << int(LargeReportAnswer::SaveSpreadsheet);
    // Escape has to give the same answer as Não, so dismissing the question does not start the
    // drawing.
    QTest::newRow("Escape") << "" << int(LargeReportAnswer::Stop);
}

void TstQtReportUi::largeReportQuestionOffersToGoOnStopOrSaveASpreadsheet()
{
    QFETCH(QString, button);
    QFETCH(int, answer);
    const QString question = QStringLiteral("O relatório tem 3.751 páginas. Deseja gravá-lo assim mesmo?");
    QWidget owner;
    owner.show();
    QStringList buttons;
    QString text;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        if (button.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Labels are compared exactly: a mnemonic & added to one would leave no button clicked and
        // the question still open.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button)
                b->click();
    });
    QtReportUi ui;
    QCOMPARE(int(ui.askLargeReport(&owner, question)), answer);
    QCOMPARE(text, question);
    // Sorted so that the check depends on which buttons there are and not on the order the box
    // lists them in.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Gravar planilha", "Não", "Sim"}));
}

// QTEST_MAIN creates the QApplication before the tests run; widgets cannot be built without one.
QTEST_MAIN(TstQtReportUi)
#include "tst_qtreportui.moc"
