#include "appserver/DemoData.h"
#include "host/RunningCalls.h"
#include "shell/TerminationSignals.h"
#include "tests/support/ServerFixture.h"
#include "tests/support/Sql.h"

#include <QDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>

// A modal window that notes when it closes.
class NotedDialog : public QDialog {
public:
    NotedDialog(const QString &name, QStringList &log) : name_(name), log_(log) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        log_ << name_ + " closed";
        QDialog::closeEvent(event);
    }

private:
    QString name_;
    QStringList &log_;
};

// A stop signal ends the shell the way the operator's own exit does.
class TestShellStop : public QObject {
    Q_OBJECT

    int openSessions(ServerFixture &server)
    {
        SqlRows q(server.db(), "SELECT COUNT(*) FROM SESSAO");
        const int n = q.next() ? q.value(0).toInt() : -1;
        q.finish();
        return n;
    }

    struct sigaction termHandlerAtStart = {}; // before any stop handling was installed

private slots:
    void initTestCase() { ::sigaction(SIGTERM, nullptr, &termHandlerAtStart); }

    void aStopClosesTheModalWindowsInnermostFirstThenQuits()
    {
        TerminationSignals stop;
        QStringList log;
        NotedDialog outer("outer", log), inner("inner", log);
        QTimer::singleShot(0, &outer, [&] {
            QTimer::singleShot(0, &inner, [&] {
                QTimer::singleShot(0, &inner, [] { ::raise(SIGTERM); });
                inner.exec();
                log << "inner returned";
            });
            outer.exec();
            log << "outer returned";
        });
        QVERIFY(!stop.quitRequested());
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(stop.quitRequested());
        QCOMPARE(log, QStringList({"inner closed", "inner returned", "outer closed", "outer returned"}));
    }

    void aStopWaitsForTheRunningCall()
    {
        TerminationSignals stop;
        bool quitDuringCall = true;
        QTimer::singleShot(0, this, [&] {
            const host::RunningCalls::Scope call;
            ::raise(SIGTERM);
            QEventLoop loop; // the call's local loop, as a server call waits in it
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            quitDuringCall = stop.quitRequested();
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!quitDuringCall);
        QVERIFY(stop.quitRequested());
    }

    // nohup's hang-up stays ignored: the shell goes on. Gone, the handlers are what they were.
    void anIgnoredSignalStaysIgnored()
    {
        std::signal(SIGHUP, SIG_IGN);
        {
            TerminationSignals stop;
            ::raise(SIGHUP);
            QTest::qWait(50);
            QVERIFY(!stop.quitRequested());
        }
        QVERIFY(std::signal(SIGHUP, SIG_DFL) == SIG_IGN);
        struct sigaction now = {};
        ::sigaction(SIGTERM, nullptr, &now);
        QVERIFY(now.sa_handler == termHandlerAtStart.sa_handler);
    }

    // The shell itself, logged in to the real server with the approval screen open: SIGTERM ends
    // it normally and its session is gone from the server.
    void theShellLogsOutOnSigterm()
    {
        ServerFixture server;
        appserver::fillDemoData(server.db(), {{"MATRIZ", "senha-matriz"}, {"FILIAL01", "senha-filial"}},
                                QDate::currentDate());
        QTemporaryDir dir;
        QFile settings(dir.filePath("shell.ini")); // the test's own: the user's settings take no part
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.close();
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("MENUAPPROVAL_PASSWORD", "senha-matriz");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        shell.setProcessEnvironment(environment);
        shell.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        shell.start(SHELL_EXE,
                    {"--settings", settings.fileName(), "--server", QStringLiteral("127.0.0.1:%1").arg(server.port()),
                     "--insecure", "--operator", "MATRIZ", "--open", "QMV31500"});
        QVERIFY(shell.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(openSessions(server), 1, 15000);
        const pid_t pid = pid_t(shell.processId());
        QVERIFY(pid > 0); // kill(0) would signal the whole process group
        ::kill(pid, SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(shell.state(), QProcess::NotRunning, 15000);
        QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(openSessions(server), 0);
    }
};

QTEST_MAIN(TestShellStop)
#include "tst_shellstop.moc"
