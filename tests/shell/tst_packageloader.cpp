/*
 * Checks how screen packages are found, started, opened and unloaded, using two small fixture
 * packages. Their units and entries write what they do into one event list, shared through the
 * probe, and the tests compare its order. Opening looks up the entry, starts the package's units
 * in order and calls the entry; unloading stops them in reverse, but waits while a window of the
 * package or a server call remains. LoaderFixture resets the probe before it builds its loader, so
 * that a test does not see the events of the one before.
 */
#include "host/HostError.h"
#include "host/RunningCalls.h"
#include "shell/MainWindow.h"
#include "shell/PackageLoader.h"
#include "tests/shell/PackageFolder.h"
#include "tests/shell/fixtures/LoaderProbe.h"
#include "tests/support/ScriptedHost.h"

#include <QDate>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>
#include <dlfcn.h>

using State = InstalledPackage::State;

// True while the file is loaded in the process (asked without loading it).
static bool isLoaded(const QString &path)
{
    // RTLD_NOLOAD gives a handle just when the library is already in the process, but still adds a
    // reference to it; without the dlclose() below, asking would itself keep the library loaded.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    // The handle has been given back and serves here as a yes or no, not for access.
    return handle != nullptr;
}

// The loader over a folder that holds the two fixture packages (Alfa: units Alfa1, Alfa2, screen
// TSTA0001 with both entries and a window per opening; Beta: units Beta1, Beta2, screen TSTB0001
// with a plain entry and TSTB0002 whose entry is not exported) and a file that is no package.
struct LoaderFixture {
    // Declared first and so destroyed last: the loader shows errors of a shutdown through the
    // host.
    ScriptedHost h;
    PackageFolder folder{ALFA_FILE, BETA_FILE};
    std::unique_ptr<PackageLoader> loader;

    LoaderFixture()
    {
        probe::reset();
        // A file named as a library that cannot be loaded counts as a problem; the text file after
        // it is passed over without one, so the list of problems has one entry.
        folder.write("libquebrado.so", "não é um pacote");
        folder.write("leiame.txt", "nem isto");
        loader = std::make_unique<PackageLoader>(folder.path());
    }
    ~LoaderFixture()
    {
        // Open windows hold their package back from unloading, so they go before the loader does.
        closeWindows();
        loader.reset();
    }
    // The reference is good as long as the loader lives. An unknown name ends the whole process
    // through qFatal(), which is why no return follows it.
    InstalledPackage &package(const QString &fileName) const
    {
        for (const auto &p : loader->packages())
            if (p->fileName() == fileName)
                return *p;
        qFatal("no package %s", qPrintable(fileName));
    }
    InstalledPackage &alfa() const { return package("libfixturealfa.so"); }
    InstalledPackage &beta() const { return package("libfixturebeta.so"); }
    void closeWindows() { h.closeScreens(); }
    // The text of the HostError that opening the screen raises; empty when it opened.
    QString openError(const QString &code, const QVariant &parameters = {}) const
    {
        // An exception of another type is not turned into text and leaves the method.
        try {
            loader->open(code, parameters);
        } catch (const host::HostError &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
};

class TestPackageLoader : public QObject {
    Q_OBJECT

private slots:
    void readsTheScreensOfThePackagesWithoutStartingThem()
    {
        LoaderFixture f;
        QStringList screens;
        for (const PackageLoader::Screen &s : f.loader->screens())
            screens << s.info.code + " " + s.info.caption + " " + s.package->fileName();
        // TSTB0002 is listed although its entry is not exported; that comes out when the screen is
        // opened.
        QCOMPARE(screens, QStringList({"TSTA0001 Tela de teste Alfa libfixturealfa.so",
                                       "TSTB0001 Tela de teste Beta libfixturebeta.so",
                                       "TSTB0002 Tela de teste sem entrada libfixturebeta.so"}));
        QCOMPARE(f.loader->problems().size(), 1);
        QVERIFY2(f.loader->problems()[0].contains("libquebrado.so não pôde ser carregado"),
                 qPrintable(f.loader->problems()[0]));
        QCOMPARE(f.alfa().state(), State::Found);
        QCOMPARE(f.beta().state(), State::Found);
        QVERIFY(probe::events().isEmpty());
    }

    void aScreenCodeOfferedTwiceKeepsTheFirstPackage()
    {
        LoaderFixture f;
        // The fixture's loader was built before the copy and does not know it; the one below reads
        // the folder anew. Both files offer TSTA0001, yet the list stays at 3 screens instead of
        // 4.
        QFile::copy(ALFA_FILE, f.folder.filePath("libfixturealfb.so"));
        PackageLoader loader(f.folder.path());
        QCOMPARE(loader.screens().size(), 3);
        QCOMPARE(loader.screens()[0].package->fileName(), QString("libfixturealfa.so"));
        QVERIFY(loader.problems().contains(
            "A tela TSTA0001 do pacote libfixturealfb.so já é oferecida pelo pacote libfixturealfa.so; vale a de "
            "libfixturealfa.so."));
    }

    void theScreensMenuIsBuiltFromThePackages()
    {
        LoaderFixture f;
        // The window reads the same folder by itself; the fixture's loader stays idle here, while
        // the probe's events are common to both.
        MainWindow window(f.folder.path());
        QMenu *screens = window.menuBar()->actions().first()->menu();
        QCOMPARE(window.menuBar()->actions().first()->text(), QString("&Telas"));
        QStringList texts;
        for (QAction *a : screens->actions())
            texts << a->text();
        // T goes to the first entry, so TSTB0001 takes the d of "de". For TSTB0002 the first
        // letters T, d and s (held by "&Sair") are taken, which leaves the e of "entrada". The
        // empty texts are separators.
        QCOMPARE(texts,
                 QStringList({"&TSTA0001 - Tela de teste Alfa", "TSTB0001 - Tela &de teste Beta",
                              "TSTB0002 - Tela de teste sem &entrada", "", "&Abrir tela pelo código...", "", "&Sair"}));
        screens->actions()[1]->trigger();
        QCOMPARE(probe::events(), QStringList({"start Beta1", "start Beta2", "open TSTB0001"}));
        screens->actions()[2]->trigger(); // the entry is missing: an error, shown, nothing started
        QCOMPARE(f.h.errors.size(), 1);
        QVERIFY2(f.h.errors[0].contains("NaoExportada"), qPrintable(f.h.errors[0]));
        window.shutDown();
        // The first three events are two starts and the opening; what follows is the shutdown, in
        // reverse order of the starts.
        QCOMPARE(probe::events().mid(3), QStringList({"stop Beta2", "stop Beta1"}));
    }

    void theMainWindowKeepsEveryWindowWhileACallRuns()
    {
        LoaderFixture f;
        MainWindow window(f.folder.path());
        f.h.mdi = window.mdiArea();
        window.show();
        window.openScreen("TSTA0001");
        QPointer<QWidget> screen = window.mdiArea()->subWindowList().first()->widget();
        {
            // Counts as a running call until the block ends, so the test needs no server.
            const host::RunningCalls::Scope call;
            QVERIFY(!window.close());
        }
        QCOMPARE(f.h.messages.size(), 1);
        QCOMPARE(f.h.messages[0].text, QString("Aguarde o fim da operação em andamento para fechar."));
        // Runs any deletion the refused close might have queued, so that the check of the pointer
        // means something.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen);
        QVERIFY(window.close());
        window.shutDown();
        QVERIFY(screen.isNull());
        QCOMPARE(probe::events().mid(3), QStringList({"stop Alfa2", "stop Alfa1"}));
    }

    void opensWithTheParametersGiven_data()
    {
        QTest::addColumn<QVariant>("parameters");
        QTest::newRow("restrictions screen")
            << QVariant(QVariantList{"CALCULA", "0001", "00002", QDate(2026, 12, 1), true});
        QTest::newRow("one text") << QVariant("X");
        // An empty list still counts as parameters and reaches the entry that takes them; leaving
        // them out is what selects the plain entry.
        QTest::newRow("empty array") << QVariant(QVariantList{});
    }
    void opensWithTheParametersGiven()
    {
        QFETCH(QVariant, parameters);
        LoaderFixture f;
        f.loader->open("TSTA0001", parameters);
        QCOMPARE(probe::events(), QStringList({"start Alfa1", "start Alfa2", "open TSTA0001 with parameters"}));
        QCOMPARE(probe::parameters(), parameters);
    }

    void withoutParametersThePlainEntryRuns()
    {
        LoaderFixture f;
        f.loader->open("TSTA0001");
        QCOMPARE(probe::events(), QStringList({"start Alfa1", "start Alfa2", "open TSTA0001"}));
        QVERIFY(!probe::parameters().isValid());
    }

    void aScreenWithoutParameterEntryRefusesParameters()
    {
        LoaderFixture f;
        // The refusal comes before the start-up: no unit has run and the package is still as it
        // was found.
        QCOMPARE(f.openError("TSTB0001", QVariantList{"CALCULA"}), QString("A tela TSTB0001 não recebe parâmetros."));
        QVERIFY(probe::events().isEmpty());
        QCOMPARE(f.beta().state(), State::Found);
    }

    void aPackageIsLoadedAndStartedOnce()
    {
        LoaderFixture f;
        f.loader->open("TSTA0001");
        // Spaces around the code and its case do not matter: this opens TSTA0001 again, without
        // starting the units a second time.
        f.loader->open(" tsta0001 ");
        f.loader->open("TSTA0001", QVariantList{1});
        QCOMPARE(probe::events(), QStringList({"start Alfa1", "start Alfa2", "open TSTA0001", "open TSTA0001",
                                               "open TSTA0001 with parameters"}));
        QCOMPARE(f.h.mdi->subWindowList().size(), 3);
    }

    void anUnknownCodeIsRefused()
    {
        LoaderFixture f;
        // The message quotes the code without the leading space it was given with.
        QCOMPARE(f.openError(" QMV99999"), QString("Não há tela de código 'QMV99999' instalada."));
        QVERIFY(probe::events().isEmpty());
    }

    void aFailingStartUpStopsTheStartedUnitsAndCallsNoEntry()
    {
        LoaderFixture f;
        probe::failingUnit() = "Beta2";
        QCOMPARE(f.openError("TSTB0001"),
                 QString("O pacote de telas libfixturebeta.so não pôde ser iniciado: A unidade Beta2 não partiu."));
        // Beta2 failed while starting, so it leaves no event and is not stopped; Beta1 had started
        // and is.
        QCOMPARE(probe::events(), QStringList({"start Beta1", "stop Beta1"}));
        QCOMPARE(f.beta().state(), State::Found);
        // A failed start-up also gives the library back, so the next attempt loads it anew.
        QVERIFY(!isLoaded(f.folder.filePath("libfixturebeta.so")));
        // The setting outlasts the attempt and has to be cleared for the retry to succeed.
        probe::failingUnit().clear();
        f.loader->open("TSTB0001"); // tries again from the start
        QCOMPARE(probe::events().mid(2), QStringList({"start Beta1", "start Beta2", "open TSTB0001"}));
        QVERIFY(isLoaded(f.folder.filePath("libfixturebeta.so")));
    }

    void aFailingFirstUnitStopsNothing()
    {
        LoaderFixture f;
        probe::failingUnit() = "Alfa1";
        QVERIFY(f.openError("TSTA0001").endsWith("A unidade Alfa1 não partiu."));
        QVERIFY(probe::events().isEmpty());
        // There was no started unit to stop, but the library has to go all the same.
        QVERIFY(!isLoaded(f.folder.filePath("libfixturealfa.so")));
        QVERIFY(f.h.mdi->subWindowList().isEmpty());
    }

    void aMissingEntryIsRefusedBeforeTheStartUp()
    {
        LoaderFixture f;
        QCOMPARE(f.openError("TSTB0002"),
                 QString("O pacote de telas libfixturebeta.so não tem o ponto de entrada NaoExportada."));
        QVERIFY(probe::events().isEmpty());
        QCOMPARE(f.beta().state(), State::Found);
        // Looking for the entry takes a loaded library, which must not stay behind after the
        // refusal.
        QVERIFY(!isLoaded(f.folder.filePath("libfixturebeta.so")));
    }

    void aPackageThatFailsToLoadIsReported()
    {
        LoaderFixture f;
        // The fixture's loader has already read the package, so the screen is still offered and
        // the damage comes out at opening.
        f.folder.write("libfixturealfa.so", "estragado depois de lido");
        const QString error = f.openError("TSTA0001");
        QVERIFY2(
            error.startsWith(
                QString("O pacote de telas %1 não pôde ser carregado: ").arg(f.folder.filePath("libfixturealfa.so"))),
            qPrintable(error));
        QVERIFY(probe::events().isEmpty());
        QCOMPARE(f.alfa().state(), State::Found);
    }

    void unloadingStopsTheUnitsInReverseTheLastStartedPackageFirst()
    {
        LoaderFixture f;
        f.loader->open("TSTB0001");
        f.loader->open("TSTA0001");
        // Alfa's open window would keep it in Unloading, and its stops would be missing from the
        // order expected below.
        f.closeWindows();
        probe::events().clear();
        f.loader->unloadAll();
        QCOMPARE(probe::events(), QStringList({"stop Alfa2", "stop Alfa1", "stop Beta2", "stop Beta1"}));
        // Reached without running the event loop: with no window and no call left, unloadAll()
        // finishes before it returns.
        QCOMPARE(f.alfa().state(), State::Found);
        QCOMPARE(f.beta().state(), State::Found);
        f.loader->unloadAll(); // nothing left to stop
        QCOMPARE(probe::events().size(), 4);
    }

    void aFailingShutDownStopsTheOtherUnitsAndIsShown()
    {
        LoaderFixture f;
        f.loader->open("TSTB0001");
        probe::failingShutDown() = "Beta2";
        f.loader->unloadAll();
        // Beta2 is recorded although its stop fails, and Beta1 is still stopped after it. The
        // error goes to the host's display and not to the caller.
        QCOMPARE(probe::events().mid(3), QStringList({"stop Beta2", "stop Beta1"}));
        QCOMPARE(f.h.errors, QStringList({"A unidade Beta2 não parou."}));
        QCOMPARE(f.beta().state(), State::Found);
    }

    void aFailingStartUpIsReportedAlsoWhenAShutDownFails()
    {
        LoaderFixture f;
        probe::failingUnit() = "Beta2";
        probe::failingShutDown() = "Beta1";
        // The caller gets the error of the start-up; the one from stopping Beta1 does not replace
        // it.
        QVERIFY(f.openError("TSTB0001").endsWith("A unidade Beta2 não partiu."));
        QCOMPARE(probe::events(), QStringList({"start Beta1", "stop Beta1"}));
    }

    void anUnloadedPackageStartsAgainWhenAScreenOpens()
    {
        LoaderFixture f;
        f.loader->open("TSTB0001");
        // No window of Beta holds the package, so it is unloaded at once and the next opening
        // repeats the whole start-up.
        f.loader->unloadAll();
        f.loader->open("TSTB0001");
        QCOMPARE(probe::events(), QStringList({"start Beta1", "start Beta2", "open TSTB0001", "stop Beta2",
                                               "stop Beta1", "start Beta1", "start Beta2", "open TSTB0001"}));
    }

    void unloadingWaitsUntilEveryWindowOfThePackageIsGone()
    {
        LoaderFixture f;
        QSignalSpy states(&f.alfa(), &InstalledPackage::stateChanged);
        for (int i = 0; i < 3; ++i)
            f.loader->open("TSTA0001");
        QCOMPARE(f.alfa().windows().size(), 3);
        f.loader->unloadAll();
        QCOMPARE(f.alfa().state(), State::Unloading);
        QCOMPARE(f.openError("TSTA0001"),
                 QString("A tela TSTA0001 não pode ser aberta agora: o pacote libfixturealfa.so está sendo "
                         "descarregado."));
        f.h.mdi->subWindowList()[0]->close();
        // First the deletion of the closed window, then the check it queues; the other way round,
        // that check would not have run yet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCOMPARE(f.alfa().state(), State::Unloading); // two windows are left
        QVERIFY(!probe::events().contains("stop Alfa1"));
        f.closeWindows(); // both go at once: each queues a check
        QTRY_COMPARE(f.alfa().state(), State::Found);
        // Lets the check queued by the other window run as well: it must find nothing left to do,
        // or there would be more stops and state changes than expected below.
        QCoreApplication::processEvents();
        // Two starts and three openings make five events before the stops.
        QCOMPARE(probe::events().mid(5), QStringList({"stop Alfa2", "stop Alfa1"}));
        // The three openings bring one change to Started between them, since the package starts
        // once.
        QCOMPARE(states.size(), 3);
        QCOMPARE(states[0][0].value<State>(), State::Started);
        QCOMPARE(states[1][0].value<State>(), State::Unloading);
        QCOMPARE(states[2][0].value<State>(), State::Found);
    }

    void unloadingWaitsForARunningServerCall()
    {
        LoaderFixture f;
        f.loader->open("TSTB0001");
        {
            // Beta has no window here, so the call alone holds the package back.
            const host::RunningCalls::Scope call;
            f.loader->unloadAll();
            // Gives a queued check the chance to unload too early, which the next lines would
            // notice.
            QCoreApplication::processEvents();
            QCOMPARE(f.beta().state(), State::Unloading);
            QVERIFY(!probe::events().contains("stop Beta2"));
        }
        // Polled, as the unload may finish in a later turn of the event loop once the call has
        // ended.
        QTRY_COMPARE(f.beta().state(), State::Found);
        QCOMPARE(probe::events().mid(3), QStringList({"stop Beta2", "stop Beta1"}));
    }

    void unloadingAPackageNeverStartedDoesNothing()
    {
        LoaderFixture f;
        QSignalSpy states(&f.alfa(), &InstalledPackage::stateChanged);
        f.alfa().unload();
        QCOMPARE(f.alfa().state(), State::Found);
        // A started package would pass through Unloading; this one has nothing to stop and signals
        // no change.
        QVERIFY(states.isEmpty());
        QVERIFY(probe::events().isEmpty());
    }
};

QTEST_MAIN(TestPackageLoader)
#include "tst_packageloader.moc"
