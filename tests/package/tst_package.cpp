/*
 * Loads the built package library at run time and drives it through its exported functions and
 * variables. LoadedPackage owns the library and its folder; StartedPackage adds a scripted host
 * and server, calls Initialize and undoes everything in reverse order. The tests then open the
 * approval window with IniProc or the report with CriaMatAprovCard, and read globals such as
 * boCriado to see what the package did. Windows must be closed and their pending deletions run
 * before the library is unloaded, because their code lives in it.
 */
#include "host/PackageInfo.h"
#include "tests/support/ScriptedHost.h"
#include "tests/support/ScriptedServer.h"

#include <QDialog>
#include <QFile>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <dlfcn.h>

// The package as the host sees it: loaded with dlopen from a folder of its own (with or without
// a language resource module beside it), driven through its exported entry points only.
class LoadedPackage {
public:
    // Copies the library into a new temporary folder. A language module is placed beside it under
    // the system locale's name, so on a pt_BR system "translated" becomes libqmv31500.pt_BR.rcc.
    explicit LoadedPackage(const QString &languageModule = {})
    {
        const QString file = dir.filePath("libqmv31500.so");
        QFile::copy(PACKAGE_FILE, file);
        if (!languageModule.isEmpty())
            QFile::copy(QStringLiteral(FIXTURES_DIR "/%1.rcc").arg(languageModule),
                        dir.filePath(QStringLiteral("libqmv31500.%1.rcc").arg(QLocale::system().name())));
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
        // RTLD_LOCAL keeps the package's symbols out of the global scope, so they are reached
        // through dlsym.
        handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            qFatal("dlopen: %s", dlerror());
    }
    // Objects waiting for deleteLater must be destroyed before dlclose: their destructors are code
    // of the library and would no longer be mapped afterwards.
    ~LoadedPackage()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dlclose(handle);
    }
    // Returns null when the name is not exported. For a variable dlsym gives its address, so T is
    // a pointer to the variable's type, as in the two accessors below.
    template <typename T> T symbol(const char *name) const { return reinterpret_cast<T>(dlsym(handle, name)); }
    void call(const char *entry) const { symbol<void (*)()>(entry)(); }
    QWidget *approvalScreen() const { return *symbol<QWidget **>("frmAprovCardMat"); }
    bool created() const { return *symbol<bool *>("boCriado"); }

    // Members are destroyed after the destructor's body, so the folder is removed only once the
    // library has been closed.
    QTemporaryDir dir;
    void *handle = nullptr;
};

// A started package with a scripted host and server: the package is unloaded after the host
// has released the windows, and shut down first.
struct StartedPackage {
    // Must stay the first member. Members are destroyed in reverse order, so the library outlives
    // the server and the host.
    LoadedPackage p;
    ScriptedHost h;
    ScriptedServer server{ScriptedServer::screenModules()};

    explicit StartedPackage(const QString &languageModule = {}) : p(languageModule)
    {
        // The port and the start-up answer are in place before Initialize, so the package finds a
        // complete host from its first call on.
        h.serverPort = server.port();
        server.startUp = ScriptedServer::defaultStartUp;
        QString error;
        if (!p.symbol<PackageInitializeFunction>("Initialize")(&error))
            qFatal("Initialize: %s", qPrintable(error));
    }
    // The screens close while the package is still initialised, since closing them runs its
    // handlers; Finalize follows.
    ~StartedPackage()
    {
        closeAll();
        p.call("Finalize");
    }
    void closeAll() { h.closeScreens(); }
};

class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void exportsTheEntryPointsAndUnitsInOrder()
    {
        LoadedPackage p;
        for (const char *name :
             {"IniProc", "CriaLibCardFilial", "CriaMatAprovCard", "frmAprovCardMat", "frmMatAprovCard", "boCriado",
              "stNrSequ", "Initialize", "Finalize", "GetPackageInfoTable"})
            QVERIFY2(p.symbol<void *>(name), name);
        // The table is read without calling Initialize, so a host can list the package's units and
        // screens before starting it. The order of the units is part of what is checked.
        const PackageInfoTable *table = p.symbol<PackageInfoFunction>("GetPackageInfoTable")();
        QCOMPARE(table->unitCount, 2);
        QCOMPARE(QString(table->units[0].name), QString("Cli_qmv31510"));
        QCOMPARE(QString(table->units[1].name), QString("Cli_qmv31500"));
        QCOMPARE(table->screenCount, 1);
        const PackageScreenInfo &screen = table->screens[0];
        QCOMPARE(QString(screen.code), QString("QMV31500"));
        QCOMPARE(QString::fromUtf8(screen.caption), QString("Aprovação do Cardápio pela Matriz"));
        QCOMPARE(QString(screen.entry), QString("IniProc"));
        QCOMPARE(screen.parameterEntry, nullptr);
    }

    void shutDownWithNoScreenOnlyEmptiesTheSequence()
    {
        StartedPackage s;
        LoadedPackage &p = s.p;
        ScriptedHost &h = s.h;
        *p.symbol<QString *>("stNrSequ") = "123";
        p.call("Finalize");
        QVERIFY(p.symbol<QString *>("stNrSequ")->isEmpty());
        QVERIFY(h.mdi->subWindowList().isEmpty());
        QVERIFY(h.errors.isEmpty());
        QVERIFY(!p.created());
        // The destructor of StartedPackage calls Finalize once more, so it runs three times in
        // this test.
        p.call("Finalize"); // a second shut-down does nothing
    }

    void iniProcTwiceGivesOneWindow()
    {
        StartedPackage s;
        LoadedPackage &p = s.p;
        ScriptedHost &h = s.h;
        p.call("IniProc");
        QWidget *first = p.approvalScreen();
        QVERIFY(first);
        QVERIFY(p.created());
        first->setProperty("testMark", true);
        p.call("IniProc");
        QCOMPARE(p.approvalScreen(), first);
        QCOMPARE(h.mdi->subWindowList().size(), 1);
        QVERIFY(first->isVisible());
        QVERIFY(h.errors.isEmpty());
    }

    void closeThenIniProcBuildsAFreshWindow()
    {
        StartedPackage s;
        LoadedPackage &p = s.p;
        ScriptedHost &h = s.h;
        p.call("IniProc");
        // A QPointer becomes null when its window is destroyed. A plain address would not do,
        // because the new window may be allocated at the same place; for that reason the property
        // is also used to tell the two apart.
        QPointer<QWidget> first = p.approvalScreen();
        first->setProperty("testMark", true);
        s.closeAll();
        QVERIFY(!p.created());
        QVERIFY(first.isNull()); // released by its close
        p.call("IniProc");
        QVERIFY(p.created());
        QVERIFY(!p.approvalScreen()->property("testMark").isValid());
        QCOMPARE(h.mdi->subWindowList().size(), 1);
    }

    void eachPrintBuildsAnIndependentModalReportWindow()
    {
        StartedPackage s;
        LoadedPackage &p = s.p;
        ScriptedHost &h = s.h;
        QList<QPointer<QWidget>> reports;
        for (int press = 0; press < 2; ++press) {
            // Queued before the call, because CriaMatAprovCard does not return until its modal
            // window closes. The timer fires inside that modal loop and closes the window.
            QTimer::singleShot(0, [&] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                QVERIFY(dialog->isModal());
                QCOMPARE(dialog->windowTitle(), QString("Aprovação do Cardápio pela Matriz"));
                // The first press sets this mark; finding it on the second would mean that the old
                // window was shown again.
                QVERIFY(!dialog->property("testMark").isValid());
                dialog->setProperty("testMark", true);
                reports << dialog;
                dialog->close();
            });
            p.call("CriaMatAprovCard");
            // A wait cursor set while the report window was being built must have been taken off
            // again.
            QCOMPARE(QApplication::overrideCursor(), nullptr);
        }
        QCOMPARE(reports.size(), 2);
        // Closing only schedules the deletion, so the pending events are run before the pointers
        // are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(reports[0].isNull() && reports[1].isNull());
        QVERIFY(h.errors.isEmpty());
    }

    void languageModuleBesideThePackageIsUsed()
    {
        StartedPackage s("translated");
        LoadedPackage &p = s.p;
        ScriptedHost &h = s.h;
        p.call("IniProc");
        QCOMPARE(p.approvalScreen()->windowTitle(), QString("Menu approval by head office"));
        QVERIFY2(h.errors.isEmpty(), qPrintable(h.errors.join('\n'))); // the module's layout and messages load
    }

    void withoutALanguageModuleThePackagesOwnTextsAreUsed()
    {
        StartedPackage s;
        LoadedPackage &p = s.p;
        ScriptedHost &h = s.h;
        p.call("IniProc");
        QCOMPARE(p.approvalScreen()->windowTitle(), QString("Aprovação do Cardápio pela Matriz"));
        QVERIFY2(h.errors.isEmpty(), qPrintable(h.errors.join('\n')));
    }

    // The broken layout must end as an error shown by the host, naming the control, and not as an
    // exception out of IniProc. The flag stays false, so the second call is not taken for an open
    // window and fails anew, raising the count from 1 to 2.
    void aWindowThatCannotBeBuiltLeavesTheGuardOff()
    {
        StartedPackage s("broken");
        LoadedPackage &p = s.p;
        ScriptedHost &h = s.h;
        p.call("IniProc");
        QVERIFY(!p.created());
        QCOMPARE(h.errors.size(), 1);
        QVERIFY2(h.errors[0].contains("dbgDados"), qPrintable(h.errors[0]));
        QVERIFY(h.mdi->subWindowList().isEmpty());
        p.call("IniProc"); // tries again from the start
        QCOMPARE(h.errors.size(), 2);
    }
};

QTEST_MAIN(TestPackage)
#include "tst_package.moc"
