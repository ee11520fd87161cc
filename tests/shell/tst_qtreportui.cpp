/*
 * Drives the modal title prompt of QtReportUi::askTitle with no person at the screen. Each test
 * queues a callback with onInputDialog and then calls askTitle, which waits in the open dialog.
 * The callback finds that dialog, measures or answers it, and so lets askTitle return. Accepting
 * has to give back the offered title, and rejecting has to give std::nullopt.
 */
#include "QtReportUi.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

// The report dialogs made of Qt's own widgets, driven as the operator would.
class TstQtReportUi : public QObject {
    Q_OBJECT
private slots:
    void titlePromptShowsTheWholeTitle_data();
    void titlePromptShowsTheWholeTitle();
    void titlePromptCancelledGivesNoTitle();
};

// Runs check on the modal input dialog as soon as it is shown.
static void onInputDialog(const std::function<void(QInputDialog *)> &check)
{
    // The timer fires only once an event loop runs, here the one of the open dialog, so it has to
    // be queued before askTitle is called. The lambda copies check because the caller's temporary
    // is gone by then.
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
        dialog->accept();
    });
    QtReportUi ui;
    const auto chosen = ui.askTitle(&owner, QStringLiteral("Título do relatório"),
                                    QStringLiteral("Informe o título do relatório:"), title);
    // For the empty row this expects an optional that holds an empty string: accepting an empty
    // title is not the same as cancelling.
    QCOMPARE(chosen, std::optional<QString>(title));
    // The empty title measures 0 px, so there a positive edit width is enough.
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

QTEST_MAIN(TstQtReportUi)
#include "tst_qtreportui.moc"
