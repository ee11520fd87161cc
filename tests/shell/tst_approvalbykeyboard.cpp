// The whole approval job without the mouse, in the shell's main window over the installed
// package, against the real application server with the demo data: every step is a key pressed
// on whatever has the keyboard (the focused control, an open menu, a dialog), and the server's
// database tells what was approved.

#include "appserver/DemoData.h"
#include "host/RunningCalls.h"
#include "platform/rpc/RpcClient.h"
#include "shell/LoginDialog.h"
#include "shell/MainWindow.h"
#include "shell/ShellHost.h"
#include "tests/shell/Keyboard.h"
#include "tests/shell/PackageFolder.h"
#include "tests/support/PdfText.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Sql.h"
#include "tests/support/StoredStamps.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TestApprovalByKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<PackageFolder> folder;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ShellHost> shell;
    const QDate today = QDate::currentDate();
    const QDate month = QDate(today.year(), today.month(), 1);

    // The window manager's part once a dialog or a menu has closed: the main window is active
    // again, with the focus where it was.
    void backFromDialogs() { backTo(window.get()); }

    // The same for a window `back` that may itself be modal (the report screen).
    static void backTo(QWidget *back)
    {
        QWidget *const modal = back->isModal() ? back : nullptr;
        QTRY_VERIFY(QApplication::activeModalWidget() == modal && !QApplication::activePopupWidget());
        if (QApplication::activeWindow() != back) {
            back->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(back));
        }
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == back);
    }

    // Branch/service of the rows of the month that the head office has approved, with their
    // operators and row observations.
    QStringList approved()
    {
        QStringList out;
        SqlRows q(server->db(),
                  "SELECT CDFILIAL, CDSERVFILI, CDOPERAPROCARDMATR, COALESCE(DSOBSAPROCARDMATR, '') FROM CARDAPIO "
                  "WHERE DTMESCARD = ? AND DTAPROCARDMATR IS NOT NULL ORDER BY CDFILIAL, CDSERVFILI",
                  {appserver::storedMonth(month)});
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()}
                       .join('|');
        q.finish();
        return out;
    }

    // The letter of the screens' menu entry whose text starts with `start`.
    Qt::Key acceleratorOf(const QString &start)
    {
        for (const QAction *a : window->menuBar()->actions().first()->menu()->actions())
            if (a->text().remove('&').startsWith(start))
                if (const QKeySequence key = QKeySequence::mnemonic(a->text()); !key.isEmpty())
                    return key[0].key();
        qWarning("no accelerator for %s", qPrintable(start));
        return Qt::Key_unknown;
    }

    // The approval screen opened from the menu and the group typed in the edit it starts in.
    void openAndTypeTheGroup()
    {
        press(Qt::Key_T, Qt::AltModifier);
        press(acceleratorOf("QMV31500"));
        backFromDialogs();
        QCOMPARE(focused(), QString("medCdGrupo"));
        type("0000000001");
    }

    // The approval screen opened from the menu, the group typed, the month typed, the month loaded
    // and the focus in the grid.
    void openAndLoadTheMonth()
    {
        openAndTypeTheGroup();
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("depMesCard"));
        type(month.toString("ddMMyyyy"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        backFromDialogs();
        QCOMPARE(focused(), QString("dbmObs"));
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("dbgDados"));
    }

    // Presses the flat button's accelerator and answers the question it asks with Enter on the
    // default Yes; the question's text.
    QString answerYes(Qt::Key letter)
    {
        QString question;
        ModalAnswer yes([&](QWidget *box) {
            question = qobject_cast<QMessageBox *>(box) ? qobject_cast<QMessageBox *>(box)->text() : QString();
            press(Qt::Key_Return);
        });
        press(letter, Qt::AltModifier);
        [&] { QVERIFY(yes.answered()); }();
        backFromDialogs();
        return question;
    }

    // The report screen opened with Alt+I; there the group and the month typed, the preview opened
    // with Alt+V and closed with Escape, the print dialog opened with Alt+I and cancelled with
    // Escape, and the report saved with Alt+S, its title and its file (a PDF in the documents
    // folder) taken with Enter, and the notice of where it was written closed with Enter; Escape
    // closes the screen. The file shows what the server holds.
    void reportTheMonth()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir("Documents"));
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            if (oldConfig.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit()); // no user folders of the machine's
        const QString file = QDir(home.path()).filePath("Documents/QMV31510.pdf");

        QStringList seen; // each window's title and where the keyboard is when it comes up
        QString notice;   // what the operator is told once the file is written
        const auto answerWith = [&seen](Qt::Key key) {
            return [&seen, key](QWidget *w) {
                seen << w->windowTitle();
                if (QApplication::activeWindow() != w) // the window manager's part
                    w->activateWindow();
                QTRY_COMPARE(QApplication::activeWindow(), w);
                press(key);
            };
        };
        ModalAnswer report(
            [&](QWidget *screen) {
                const auto closed = qScopeGuard([screen] { screen->close(); }); // also after a failed check
                backTo(screen);
                seen << screen->windowTitle() + ": " + focused();
                type("0000000001");
                press(Qt::Key_Tab);
                press(Qt::Key_Tab);
                press(Qt::Key_Tab);
                seen << focused();
                type(month.toString("ddMMyyyy"));
                press(Qt::Key_Tab);
                seen << focused();
                type(month.toString("ddMMyyyy"));
                {
                    ModalAnswer preview(answerWith(Qt::Key_Escape), "ReportPreview");
                    press(Qt::Key_V, Qt::AltModifier);
                    QVERIFY(preview.answered());
                }
                backTo(screen);
                {
                    ModalAnswer printer(answerWith(Qt::Key_Escape), "QAbstractPrintDialog");
                    press(Qt::Key_I, Qt::AltModifier);
                    QVERIFY(printer.answered());
                }
                backTo(screen);
                {
                    ModalAnswer title(answerWith(Qt::Key_Return), "QInputDialog");
                    ModalAnswer saveTo(answerWith(Qt::Key_Return), "QFileDialog");
                    ModalAnswer saved(
                        [&](QWidget *box) {
                            notice = qobject_cast<QMessageBox *>(box)->text();
                            answerWith(Qt::Key_Return)(box);
                        },
                        "QMessageBox");
                    press(Qt::Key_S, Qt::AltModifier);
                    QVERIFY(title.answered() && saveTo.answered() && saved.answered());
                }
                backTo(screen);
                seen << focused();
                press(Qt::Key_Escape);
            },
            "TfrmMatAprovCard");
        press(Qt::Key_I, Qt::AltModifier);
        QVERIFY(report.answered());
        backFromDialogs();
        QCOMPARE(seen, (QStringList{"Aprovação do Cardápio pela Matriz: medCdGrupo", "depMesCardIni", "depMesCardFin",
                                    "Visualização: Aprovação do Cardápio pela Matriz", "Imprimir relatório",
                                    "Título do relatório", "Salvar relatório como", "Relatório", "depMesCardFin"}));
        QCOMPARE(notice, "Relatório gravado em " + file + ".");
        const QString text = pdfText(file);
        QVERIFY2(
            text.contains("Total de filial 0001 - Filial Porto Alegre — Aprovados pela matriz: 1 Não aprovados: 1"),
            qPrintable(text));
        QVERIFY2(text.contains("Total geral — Aprovados pela matriz: 1 "), qPrintable(text));
    }

private slots:
    void init()
    {
        server = std::make_unique<ServerFixture>();
        appserver::fillDemoData(server->db(), {{"MATRIZ", "m"}, {"FILIAL01", "f"}}, today);
        folder = std::make_unique<PackageFolder>(std::initializer_list<const char *>{PACKAGE_FILE});
        SessionSettings session;
        session.operatorCode = "MATRIZ";
        session.operatorName = "Ana Souza (Matriz)";
        session.branch = "0001";
        session.serverHost = "127.0.0.1";
        session.serverPort = server->port();
        session.insecure = true; // the test's server listens in plain text on loopback
        session.language = "pt_BR";
        session.reportsFolder = QFINDTESTDATA("../../reports");
        window = std::make_unique<MainWindow>(folder->path());
        shell = std::make_unique<ShellHost>(
            session, window.get(), window->mdiArea(),
            [this](const QString &code, const QVariant &parameters) { window->openScreen(code, parameters); });
        shell->setSessionToken(
            rpc::RpcClient("127.0.0.1", server->port(), rpc::ClientSecurity::plainText()).login("MATRIZ", "m").token);
        host::setHost(shell.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanup()
    {
        shell->setExiting(); // whatever a failed test left pending goes without a question
        window->close();
        window->shutDown();
        host::setHost(nullptr);
        shell.reset();
        window.reset();
        folder.reset();
        server.reset();
    }

    void approveTwoRowsWithTheKeyboardOnly()
    {
        QVERIFY(approved().isEmpty());

        // The screens' menu, then the approval screen's entry, by their accelerators.
        press(Qt::Key_T, Qt::AltModifier);
        QVERIFY(QApplication::activePopupWidget());
        press(acceleratorOf("QMV31500"));
        backFromDialogs(); // the start-up's wait animation
        QCOMPARE(window->mdiArea()->subWindowList().size(), 1);
        QCOMPARE(focused(), QString("medCdGrupo"));

        // Filters: the group typed, the options left on "Todas" and "Todos", the month picked in
        // its lookup; leaving the cost type for the observation loads the month.
        type("0000000001");
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("rbtTodosFili"));
        QCOMPARE(window->findChild<QLineEdit *>("edtNmGrupo")->text(), QString("Região Sul"));
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("rbtTodosServ"));
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("depMesCard"));
        QString lookupTitle;
        ModalAnswer pickMonth([&](QWidget *dialog) {
            lookupTitle = dialog->windowTitle();
            type(month.toString("MM/yyyy"));
            press(Qt::Key_Return);
        });
        press(Qt::Key_F4);
        QVERIFY(pickMonth.answered());
        QCOMPARE(lookupTitle, QString("Mês"));
        backFromDialogs();
        QCOMPARE(focused(), QString("depMesCard"));
        QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), month.toString("dd/MM/yyyy"));
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("cbbTipoCust"));
        press(Qt::Key_Tab);
        backFromDialogs(); // the wait animation of the load
        QCOMPARE(focused(), QString("dbmObs"));

        // The grid: Space marks the first two rows, the second gets a row observation typed in
        // its last column.
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("dbgDados"));
        press(Qt::Key_Space);
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        press(Qt::Key_End);
        type("Conferido");
        press(Qt::Key_Return);
        QTRY_COMPARE(focused(), QString("dbgDados")); // the editor closes from the event loop

        // F2 confirms; the question is answered Yes with Enter on its default button.
        QString question;
        ModalAnswer yes([&](QWidget *box) {
            question = qobject_cast<QMessageBox *>(box) ? qobject_cast<QMessageBox *>(box)->text() : QString();
            press(Qt::Key_Return);
        });
        press(Qt::Key_F2);
        QVERIFY(yes.answered());
        QCOMPARE(question, QString("Confirma operação?"));
        backFromDialogs();
        QCOMPARE(approved(), (QStringList{"0001|00001|MATRIZ|", "0001|00002|MATRIZ|Conferido"}));

        // Escape closes the screen.
        QCOMPARE(focused(), QString("dbgDados"));
        press(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window->mdiArea()->subWindowList().isEmpty());

        // And "Sair" ends the shell.
        press(Qt::Key_T, Qt::AltModifier);
        press(acceleratorOf("Sair"));
        QVERIFY(!window->isVisible());
    }

    // Closing the shell with a mark not sent asks first: No (the default, taken with Enter) keeps
    // the shell and the screen with the mark; Yes discards it and the shell ends.
    void closingTheShellWithAMarkPendingAsks()
    {
        openAndLoadTheMonth();
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Space);
        QString question;
        {
            ModalAnswer no([&](QWidget *box) {
                question = qobject_cast<QMessageBox *>(box) ? qobject_cast<QMessageBox *>(box)->text() : QString();
                press(Qt::Key_Return);
            });
            window->close();
            QVERIFY(no.answered());
        }
        QCOMPARE(question, QString("Há alterações que não foram gravadas. Deseja descartá-las?"));
        QVERIFY(window->isVisible());
        QCOMPARE(window->mdiArea()->subWindowList().size(), 1);
        backFromDialogs();
        QCOMPARE(focused(), QString("dbgDados"));
        {
            ModalAnswer yes([](QWidget *box) { qobject_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click(); });
            window->close();
            QVERIFY(yes.answered());
        }
        QVERIFY(!window->isVisible());
        QVERIFY(approved().isEmpty());
    }

    // A session that expired while the screen was open: the confirm brings up the login dialog
    // with the operator fixed and the server's reason; the password typed renews the session and
    // the confirm goes through.
    void anExpiredSessionAsksForThePasswordAgain()
    {
        LoginDialog login("127.0.0.1", server->port(), rpc::ClientSecurity::plainText(), "MATRIZ");
        shell->setSessionRenewal([&login](const QString &reason) -> std::optional<QString> {
            if (!login.renew(reason))
                return std::nullopt;
            return login.token();
        });
        openAndLoadTheMonth();
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Space);
        sql(server->db(), "UPDATE SESSAO SET DTEXPIRA = 0");
        QStringList seen;
        ModalAnswer password(
            [&](QWidget *dialog) {
                const auto *code = dialog->findChildren<QLineEdit *>().value(0);
                seen << focused() << QString::number(code && code->isReadOnly());
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    if (label->text().startsWith("Sessão"))
                        seen << label->text();
                type("m");
                press(Qt::Key_Return);
            },
            "LoginDialog");
        ModalAnswer yes([](QWidget *) { press(Qt::Key_Return); }, "QMessageBox");
        press(Qt::Key_F2);
        QVERIFY(yes.answered());
        QVERIFY(password.answered());
        backFromDialogs();
        QCOMPARE(seen, (QStringList{"edtSenha", "1", "Sessão inválida ou expirada: faça o login novamente."}));
        QCOMPARE(approved(), (QStringList{"0001|00001|MATRIZ|"}));
    }

    // The branch and service lists picked with F9 on their "Lista" options, the month typed:
    // the grid loads only the picked service of the picked branch.
    void pickTheListsAndTypeTheMonth()
    {
        openAndTypeTheGroup();
        if (QTest::currentTestFailed())
            return;
        press(Qt::Key_Tab);
        press(Qt::Key_Down);
        QCOMPARE(focused(), QString("rbtListaFili"));
        QStringList titles;
        // In a list: the search narrows the rows, Tab leads to them, Space checks the current one.
        const auto pick = [&](const QString &search) {
            return [&titles, search](QWidget *dialog) {
                titles << dialog->windowTitle();
                type(search);
                press(Qt::Key_Tab);
                press(Qt::Key_Space);
                press(Qt::Key_Return);
            };
        };
        ModalAnswer branches(pick("Curitiba"));
        press(Qt::Key_F9);
        QVERIFY(branches.answered());
        backFromDialogs();
        QCOMPARE(focused(), QString("rbtListaFili"));
        press(Qt::Key_Tab);
        press(Qt::Key_Down);
        QCOMPARE(focused(), QString("rbtListaServ"));
        ModalAnswer services(pick("Jantar"));
        press(Qt::Key_F9);
        QVERIFY(services.answered());
        backFromDialogs();
        QCOMPARE(titles, (QStringList{"Filial", "Serviço"}));
        QCOMPARE(focused(), QString("rbtListaServ"));
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QString("depMesCard"));
        type(month.toString("ddMMyyyy")); // the slashes come by themselves
        QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), month.toString("dd/MM/yyyy"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        backFromDialogs();
        QCOMPARE(focused(), QString("dbmObs"));
        press(Qt::Key_Tab);
        auto *grid = qobject_cast<QAbstractItemView *>(QApplication::focusWidget());
        QVERIFY(grid);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QString("0002"));
        QCOMPARE(grid->model()->index(0, 4).data().toString(), QString("Jantar"));
        press(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window->mdiArea()->subWindowList().isEmpty());
    }

    // Two rows approved with F2, then the approval of the first withdrawn: Space marks it, Alt+C
    // cancels, Enter answers the question. Before the month is loaded Alt+C does nothing: the
    // cancel button is disabled. Then the report of the month, by keyboard only (reportTheMonth).
    void withdrawAnApprovalAndReportTheMonth()
    {
        press(Qt::Key_T, Qt::AltModifier);
        press(acceleratorOf("QMV31500"));
        backFromDialogs();
        auto *cancel = window->findChild<QToolButton *>("sbtCancela");
        QVERIFY(cancel && !cancel->isEnabled());
        {
            ModalAnswer nothing([](QWidget *) { press(Qt::Key_Escape); }); // closes what a fault would open
            press(Qt::Key_C, Qt::AltModifier);
            QVERIFY(!nothing.answered());
        }
        press(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window->mdiArea()->subWindowList().isEmpty());

        openAndLoadTheMonth();
        press(Qt::Key_Space);
        press(Qt::Key_Down);
        press(Qt::Key_Space);
        ModalAnswer yes([](QWidget *) { press(Qt::Key_Return); });
        press(Qt::Key_F2);
        QVERIFY(yes.answered());
        backFromDialogs();
        QCOMPARE(approved(), (QStringList{"0001|00001|MATRIZ|", "0001|00002|MATRIZ|"}));

        auto *grid = qobject_cast<QAbstractItemView *>(QApplication::focusWidget());
        QVERIFY(grid);
        press(Qt::Key_Up);
        QCOMPARE(grid->currentIndex().row(), 0);
        press(Qt::Key_Space);
        QCOMPARE(answerYes(Qt::Key_C), QString("Confirma operação?"));
        QCOMPARE(approved(), QStringList{"0001|00002|MATRIZ|"});
        QCOMPARE(focused(), QString("dbgDados"));

        reportTheMonth();
        QCOMPARE(focused(), QString("dbgDados"));

        press(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window->mdiArea()->subWindowList().isEmpty());
    }
};

QTEST_MAIN(TestApprovalByKeyboard)
#include "tst_approvalbykeyboard.moc"
