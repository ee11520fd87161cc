/*
 * Runs a separate program that crashes on purpose, once for each data row, and checks what it
 * leaves behind. The crash has to happen in a child process, since it ends the process it happens
 * in. The child gets the kind of crash and a report folder; the test then checks how it ended, the
 * report file named after its process id and its standard error.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

// The shell's crash report, from a program that installs it and crashes on purpose.
class TestCrashReport : public QObject {
    Q_OBJECT

private slots:
    void aCrashLeavesAReportAndEndsByItsSignal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("null pointer") << "segv" << SIGSEGV << "SIGSEGV";
        QTest::newRow("abort") << "abort" << SIGABRT << "SIGABRT";
        QTest::newRow("bus") << "bus" << SIGBUS << "SIGBUS";
        QTest::newRow("arithmetic") << "fpe" << SIGFPE << "SIGFPE";
        QTest::newRow("instruction") << "ill" << SIGILL << "SIGILL";
    }
    void aCrashLeavesAReportAndEndsByItsSignal()
    {
        QFETCH(QString, kind);
        QFETCH(int, signal);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("state/menuapproval"); // made by the handler's installation
        QProcess probe;
        probe.start(CRASH_PROBE, {kind, folder});
        QVERIFY(probe.waitForStarted());
        // Read before the wait for the end: once the child has finished, processId() gives 0 and
        // the report's name could not be built.
        const qint64 pid = probe.processId();
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        // For a crashed child on Unix the exit code is the signal's number, so a handler that
        // wrote the report and then left through exit() would fail here.
        QCOMPARE(probe.exitCode(), signal);

        QFile file(folder + QString("/crash-%1.txt").arg(pid));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QString report = QString::fromUtf8(file.readAll());
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        for (const QString &text :
             {"sinal " + QString::number(signal) + ", " + name + ")", QString("Última tela aberta: QMV31510\n"),
              QString("Última chamada ao servidor: QMV31500.rdmAprovCardMatr.getParâmetros\n")}) {
            QVERIFY2(report.contains(text), qPrintable(text + " missing from:\n" + report));
            QVERIFY2(err.contains(text), qPrintable(text + " missing from:\n" + err));
        }
        // Everything after the heading; without the heading this is empty and the next check
        // fails.
        const QString stack = report.section("Pilha de chamadas:\n", 1);
        QVERIFY2(stack.contains("crashOnPurpose") && stack.contains("main"), qPrintable(report));
        QVERIFY(err.contains("Relatório gravado em " + file.fileName()));
    }
};

QTEST_GUILESS_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
