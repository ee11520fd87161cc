/*
 * Checks how SessionSettings::load merges its sources and how it reports a bad one. init writes
 * the same two ini files before each test, and a test that needs other content adds a file with
 * writeFile and names it with --settings. Tests of good input compare fields of the returned
 * settings. Tests of bad input go through errorOf, which turns the thrown error into text to
 * search.
 */
#include "shell/SessionSettings.h"

#include <QTemporaryDir>
#include <QtTest>

// The shell's settings: installed defaults, the user's file (or the one --settings names), the
// environment, the command line, each overriding the one before.
class TestSessionSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Holds the path of the installed defaults first and that of the user's file second; the brace
    // lists in the tests depend on this order.
    SessionSettings::Files files;

    // Returns the full path, which tests pass to --settings and look for in messages. WriteOnly
    // empties an existing file, so a repeated name such as hosts.ini starts afresh, and the text
    // is flushed when f goes out of scope, before load reads it.
    QString writeFile(const QString &name, const QByteArray &text)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    }

    // An empty result means that load did not throw, which then fails the callers' searches for a
    // fragment. Exceptions of another type are not caught here.
    static QString errorOf(const QStringList &arguments, const SessionSettings::Files &files)
    {
        try {
            // The leading "shell" takes the place of the program name, which comes before the
            // options in an argument list.
            SessionSettings::load(QStringList{"shell"} + arguments, files);
        } catch (const std::runtime_error &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

private slots:
    void init()
    {
        // The files overlap in host and language. Port and package folder are only in the first
        // and the operator only in the second, so tests can see both an override and a value that
        // falls through.
        files = {writeFile("system.ini", "[server]\nhost=10.0.0.1\nport=6001\n[packages]\nfolder=/system/packages\n"
                                         "[session]\nlanguage=pt_BR\n"),
                 writeFile("user.ini", "[server]\nhost=10.0.0.2\n[session]\nlanguage=en\noperator=FILIAL01\n")};
    }

    void eachSourceOverridesTheOnesBefore()
    {
        const SessionSettings s = SessionSettings::load({"shell"}, files);
        QCOMPARE(s.serverHost, QString("10.0.0.2")); // the user's file over the installed defaults
        QCOMPARE(s.serverPort, 6001);                // not in the user's file: the installed default
        QCOMPARE(s.language, QString("en"));
        QCOMPARE(s.operatorCode, QString("FILIAL01"));
        QCOMPARE(s.packageFolder, QString("/system/packages"));

        // The folder overrides a value from the installed defaults and the operator one from the
        // user's file. The single --server value is split at the colon into host and port.
        const SessionSettings c = SessionSettings::load(
            {"shell", "--packages", "/command/packages", "--server", "10.0.0.3:7000", "--operator", "MATRIZ"}, files);
        QCOMPARE(c.packageFolder, QString("/command/packages"));
        QCOMPARE(c.serverHost, QString("10.0.0.3"));
        QCOMPARE(c.serverPort, 7000);
        QCOMPARE(c.operatorCode, QString("MATRIZ"));
    }

    void settingsReplacesTheUsersFile()
    {
        const QString other = writeFile("other.ini", "[server]\nport=6002\n");
        const SessionSettings s = SessionSettings::load({"shell", "--settings", other}, files);
        QCOMPARE(s.serverHost, QString("10.0.0.1"));
        QCOMPARE(s.serverPort, 6002);
        QCOMPARE(s.language, QString("pt_BR"));
        QVERIFY(s.operatorCode.isEmpty());
    }

    void withoutFilesTheBuiltInDefaultsHold()
    {
        // Neither path exists. That is no error for the standard files, unlike a missing file
        // named with --settings.
        const SessionSettings s =
            SessionSettings::load({"shell"}, {dir.filePath("none-system.ini"), dir.filePath("none-user.ini")});
        QCOMPARE(s.serverHost, QString("127.0.0.1"));
        QCOMPARE(s.serverPort, 50051);
        QCOMPARE(s.language, QString("pt_BR"));
        QVERIFY(!s.perBranch);
    }

    // A list of instances: the first is the address dialled first, the others follow in order.
    void severalInstancesFromTheFileOrTheCommandLine_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("others");
        QTest::newRow("hosts in the file over host and port")
            << QByteArray("[server]\nhost=10.0.0.9\nport=7001\nhosts=10.0.0.5:6001, 10.0.0.6:6002,10.0.0.7:6003\n")
            << QStringList{} << "10.0.0.5:6001" << QStringList{"10.0.0.6:6002", "10.0.0.7:6003"};
        QTest::newRow("one address in hosts")
            << QByteArray("[server]\nhosts=10.0.0.5:6001\n") << QStringList{} << "10.0.0.5:6001" << QStringList{};
        QTest::newRow("--server list over the file's hosts")
            << QByteArray("[server]\nhosts=10.0.0.5:6001,10.0.0.6:6002\n")
            << QStringList{"--server", "10.0.0.8:7000,10.0.0.9:7001"} << "10.0.0.8:7000"
            << QStringList{"10.0.0.9:7001"};
        QTest::newRow("--server one address over the file's hosts")
            << QByteArray("[server]\nhosts=10.0.0.5:6001,10.0.0.6:6002\n") << QStringList{"--server", "10.0.0.8:7000"}
            << "10.0.0.8:7000" << QStringList{};
        QTest::newRow("host and port without hosts")
            << QByteArray("[server]\nhost=10.0.0.9\nport=7001\n") << QStringList{} << "10.0.0.9:7001" << QStringList{};
    }

    void severalInstancesFromTheFileOrTheCommandLine()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, arguments);
        QFETCH(QString, first);
        QFETCH(QStringList, others);
        // The row's file replaces user.ini, and system.ini has no hosts entry, so a list can only
        // come from the row itself.
        const SessionSettings s =
            SessionSettings::load(QStringList{"shell", "--settings", writeFile("hosts.ini", file)} + arguments, files);
        QCOMPARE(rpc::ServerAddress({s.serverHost, s.serverPort}).text(), first);
        QStringList got;
        for (const rpc::ServerAddress &a : s.otherServers)
            got << a.text();
        // Compared in order, since the order of the others is the order of dialling.
        QCOMPARE(got, others);
    }

    void aBadAddressInTheListNamesItsSource()
    {
        // The first address is good and the second lacks its port; one bad entry is enough to make
        // load fail.
        const QString bad = writeFile("badhosts.ini", "[server]\nhosts=10.0.0.5:6001,10.0.0.6\n");
        const QString fromFile = errorOf({"--settings", bad}, files);
        QVERIFY2(fromFile.contains("server/hosts") && fromFile.contains(bad) && fromFile.contains("HOST:PORTA"),
                 qPrintable(fromFile));
        // The trailing comma leaves an empty last entry, which has to be refused and not skipped.
        const QString fromOption = errorOf({"--server", "10.0.0.5:6001,"}, files);
        QVERIFY2(fromOption.contains("--server") && fromOption.contains("HOST:PORTA"), qPrintable(fromOption));
    }

    void checkConfigReportsTheFilesAndValues()
    {
        const SessionSettings s = SessionSettings::load({"shell", "--check-config", "--per-branch"}, files);
        QVERIFY(s.checkConfig);
        QVERIFY(s.perBranch);
        const QString report = s.configReport.join('\n');
        // The line break after the path proves that the path ends its line and that more lines
        // follow.
        QVERIFY2(report.contains("arquivo de configuração: " + files.system + "\n"), qPrintable(report));
        // Both files set the host; the report has to name the one whose value won.
        QVERIFY2(report.contains("server/host = 10.0.0.2 (arquivo " + files.user + ")"), qPrintable(report));
        QVERIFY2(report.contains("session/perBranch = true (opção --per-branch)"), qPrintable(report));
    }

    void badSettingsAreClearErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server without a port") << QStringList{"--server", "10.0.0.1"} << "HOST:PORTA";
        // Zero is a number but no port to connect to, so it gets the same message as a missing
        // port.
        QTest::newRow("server port zero") << QStringList{"--server", "10.0.0.1:0"} << "HOST:PORTA";
        QTest::newRow("missing settings file") << QStringList{"--settings", "/nonexistent.ini"} << "/nonexistent.ini";
        // Only the bare name is looked for, which leaves the rest of the message free.
        QTest::newRow("unknown option") << QStringList{"--colour"} << "colour";
    }

    void badSettingsAreClearErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const QString error = errorOf(arguments, files);
        QVERIFY2(error.contains(expected), qPrintable(error));
    }

    void aBadPortInAFileNamesTheFile()
    {
        // 70000 is above 65535, the highest TCP port.
        const QString bad = writeFile("bad.ini", "[server]\nport=70000\n");
        const QString error = errorOf({"--settings", bad}, files);
        QVERIFY2(error.contains("server/port") && error.contains(bad), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSessionSettings)
#include "tst_sessionsettings.moc"
