/*
 * Drives the real main window through a slow server call and checks what may be closed meanwhile.
 * ShellFixture ties a scripted host, a scripted server and a package folder to one window; its
 * callWhile() starts the call and runs the test's action inside the wait, and the tests look at
 * the outcome once the call has returned. A refused close has to leave the screen in place, and
 * the same request has to work afterwards. Other tests cover the window's size, the menu letters
 * and the notes for a crash report.
 */
#include "host/CrashNotes.h"
#include "host/RunningCalls.h"
#include "shell/MainWindow.h"
#include "shell/MenuMnemonics.h"
#include "tests/shell/PackageFolder.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtTest>

using host::RunningCalls;

// The shell's main window over a package folder that holds the approval screen's package, with
// the scripted host showing the screens in the main window's MDI area and a scripted server whose
// group lookup (the approval screen's "Agrupamento de Filiais" button) answers slowly.
struct ShellFixture {
    // The order of the members matters: the window is built from the folder's path and, being
    // last, is destroyed first, while host and server still exist.
    ScriptedHost h;
    ScriptedServer server{ScriptedServer::screenModules()};
    PackageFolder folder{PACKAGE_FILE};
    MainWindow window{folder.path()};

    ShellFixture()
    {
        h.serverPort = server.port();
        server.startUp = ScriptedServer::defaultStartUp;
        server.answer = [](const QString &method, QVector<QVariant> &) {
            // Longer than the 100 ms after which callWhile() acts, so about 300 ms of the call are
            // left for `during`.
            if (method == "getGrupoFili")
                QThread::msleep(400);
            return QVariant();
        };
        h.mdi = window.mdiArea();
        window.show();
    }
    // The test that closes and shuts down by hand comes through here a second time, so both calls
    // must bear repeating.
    ~ShellFixture()
    {
        window.close();
        window.shutDown();
    }
    InstalledPackage &package() { return *window.packages().packages().front(); }
    // Opens the approval screen and presses its group lookup: the call waits while `during` runs.
    QWidget *callWhile(const std::function<void()> &during)
    {
        window.openScreen("QMV31500");
        QWidget *screen = window.mdiArea()->subWindowList().first()->widget();
        // Set before the click, because click() returns after the call has been answered; the
        // timer fires in the event loop that runs during the wait. The references captured stay
        // valid for the same reason.
        QTimer::singleShot(100, &window, [&] {
            // A failed QCOMPARE leaves just this lambda: `during` is skipped, the test is marked
            // as failed and the code after the click still runs.
            QCOMPARE(RunningCalls::count(), 1);
            during();
        });
        screen->findChild<QAbstractButton *>("btpGrupo")->click();
        return screen;
    }
    bool waitMessageShown() const
    {
        return h.messages.contains(
            {"Aguarde o fim da operação em andamento para fechar.", host::MsgDlgType::Information, host::mbOK, {}});
    }
};

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // The MDI host covers the screen's free area, maximized where a window manager does that and
    // sized to it where none does.
    void theMainWindowTakesTheWholeScreen()
    {
        PackageFolder folder{PACKAGE_FILE};
        MainWindow window(folder.path());
        // The window is not shown here, so state and geometry must already be set by the
        // constructor.
        QVERIFY(window.windowState().testFlag(Qt::WindowMaximized));
        QCOMPARE(window.geometry(), window.screen()->availableGeometry());
    }

    // Every title of the menu bar and every entry of each menu, the screens' entries included, is
    // reached by a letter of its own.
    void everyMenuEntryHasAnAcceleratorOfItsOwn()
    {
        PackageFolder folder{PACKAGE_FILE};
        MainWindow window(folder.path());
        QStringList problems;
        const auto check = [&](const QString &where, const QList<QAction *> &actions) {
            QStringList keys;
            for (const QAction *a : actions) {
                if (a->isSeparator())
                    continue;
                const QString key = QKeySequence::mnemonic(a->text()).toString();
                if (key.isEmpty())
                    problems << where + ": \"" + a->text() + "\" has no accelerator";
                else if (keys.contains(key))
                    problems << where + ": \"" + a->text() + "\" repeats " + key;
                // Kept even when empty or repeated, so the size returned is the number of entries
                // without separators: 2 for the titles of the menu bar.
                keys << key;
            }
            return keys.size();
        };
        QCOMPARE(check("menu bar", window.menuBar()->actions()), 2);
        QStringList screens;
        for (const QAction *title : window.menuBar()->actions()) {
            check(title->text(), title->menu()->actions());
            for (const QAction *a : title->menu()->actions())
                if (a->text().remove('&').startsWith("QMV"))
                    screens << a->text().remove('&');
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QCOMPARE(screens, QStringList{"QMV31500 - Aprovação do Cardápio pela Matriz"});
    }

    void mnemonicsGoToFreeLetters_data()
    {
        QTest::addColumn<QStringList>("plain");
        QTest::addColumn<QStringList>("fixed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first letters") << QStringList{"Telas", "Janelas"} << QStringList{}
                                       << QStringList{"&Telas", "&Janelas"};
        QTest::newRow("a later word when the first letter is taken")
            << QStringList{"QMV31500 - Aprovação", "QMV31510 - Relatório"} << QStringList{}
            << QStringList{"&QMV31500 - Aprovação", "QMV31510 - &Relatório"};
        // "&Sair" holds S, so "sobre" goes on to its o; "&abrir tela" holds A, so "Abrir" goes on
        // to its b.
        QTest::newRow("letters of fixed entries are taken, in any case")
            << QStringList{"sobre", "Abrir"} << QStringList{"&Sair", "&abrir tela"} << QStringList{"s&obre", "A&brir"};
        // The third entry finds both a and b taken and stays without an accelerator.
        QTest::newRow("inside a word when every word's first letter is taken")
            << QStringList{"Ab", "Ab", "Ab"} << QStringList{} << QStringList{"&Ab", "A&b", "Ab"};
        // A single & in the plain text comes out doubled; the second entry finds P taken, so the
        // mark for D follows the doubled pair.
        QTest::newRow("a literal ampersand shows as itself")
            << QStringList{"P&D", "P&D"} << QStringList{} << QStringList{"&P&&D", "P&&&D"};
        QTest::newRow("digits count as letters")
            << QStringList{"1 - x", "1 - x", "1 - x"} << QStringList{"&X"} << QStringList{"&1 - x", "1 - x", "1 - x"};
    }
    void mnemonicsGoToFreeLetters()
    {
        QFETCH(QStringList, plain);
        QFETCH(QStringList, fixed);
        QFETCH(QStringList, expected);
        QCOMPARE(withMnemonics(plain, fixed), expected);
    }

    void closingTheMainWindowDuringACallIsRefused()
    {
        ShellFixture f;
        // Starts as true so that the test also fails when the callback did not run.
        bool closed = true;
        QPointer<QWidget> screen = f.callWhile([&] { closed = f.window.close(); });
        QVERIFY(!closed);
        QVERIFY(f.waitMessageShown());
        QCOMPARE(f.server.calls().size(), 1);
        // Carries out deletions queued with deleteLater(), which would otherwise leave the pointer
        // set and hide a screen that was about to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen);
        QVERIFY(f.window.isVisible());
        QCOMPARE(f.package().state(), InstalledPackage::State::Started);

        QVERIFY(f.window.close()); // the call has returned: the window closes, then the package goes
        f.window.shutDown();
        QVERIFY(screen.isNull());
        QCOMPARE(f.package().state(), InstalledPackage::State::Found);
    }

    // What a crash report names: the screen opened last and the server call made last.
    void theLastScreenAndServerCallAreKeptForACrashReport()
    {
        ShellFixture f;
        f.callWhile([] {});
        // Read after the call has returned: the notes keep the last values and are not cleared
        // with the call.
        QCOMPARE(QString(host::crashNote(host::CrashNote::Screen)), QString("QMV31500"));
        QCOMPARE(QString(host::crashNote(host::CrashNote::ServerCall)),
                 QString("QMV31500.rdmAprovCardMatr.getGrupoFili"));
    }

    void closingTheScreenDuringACallKeepsIt()
    {
        ShellFixture f;
        QPointer<QWidget> screen = f.callWhile([&] { f.window.mdiArea()->closeAllSubWindows(); });
        QVERIFY(f.waitMessageShown());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen);
        QCOMPARE(f.window.mdiArea()->subWindowList().size(), 1);

        f.window.mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen.isNull());
    }

    void unloadingDuringACallWaitsForIt()
    {
        ShellFixture f;
        QPointer<QWidget> screen = f.callWhile([&] {
            f.window.mdiArea()->closeAllSubWindows();
            // The package cannot go while its window is open, so it stays in Unloading instead of
            // reaching Found.
            f.window.packages().unloadAll();
            QCOMPARE(f.package().state(), InstalledPackage::State::Unloading);
        });
        QVERIFY(screen); // the close was refused, so the package keeps waiting for its window
        QCOMPARE(f.package().state(), InstalledPackage::State::Unloading);
        // No second unloadAll() is needed: the pending unload ends once the window is gone. That
        // may take a turn of the event loop, hence the polling.
        f.window.mdiArea()->closeAllSubWindows();
        QTRY_COMPARE(f.package().state(), InstalledPackage::State::Found);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
