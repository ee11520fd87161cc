#include "SessionSettings.h"

#include <QTemporaryDir>
#include <QtTest>

// The shell's settings: installed defaults, the user's file (or the one --settings names), the
// environment, the command line, each overriding the one before.
class TestSessionSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    SessionSettings::Files files;

    QString writeFile(const QString &name, const QByteArray &text)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    }

    static QString errorOf(const QStringList &arguments, const SessionSettings::Files &files)
    {
        try {
            SessionSettings::load(QStringList{"shell"} + arguments, files);
        } catch (const std::runtime_error &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

private slots:
    void init()
    {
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
        const SessionSettings s =
            SessionSettings::load({"shell"}, {dir.filePath("none-system.ini"), dir.filePath("none-user.ini")});
        QCOMPARE(s.serverHost, QString("127.0.0.1"));
        QCOMPARE(s.serverPort, 50051);
        QCOMPARE(s.language, QString("pt_BR"));
        QVERIFY(!s.perBranch);
    }

    void checkConfigReportsTheFilesAndValues()
    {
        const SessionSettings s = SessionSettings::load({"shell", "--check-config", "--per-branch"}, files);
        QVERIFY(s.checkConfig);
        QVERIFY(s.perBranch);
        const QString report = s.configReport.join('\n');
        QVERIFY2(report.contains("arquivo de configuração: " + files.system + "\n"), qPrintable(report));
        QVERIFY2(report.contains("server/host = 10.0.0.2 (arquivo " + files.user + ")"), qPrintable(report));
        QVERIFY2(report.contains("session/perBranch = true (opção --per-branch)"), qPrintable(report));
    }

    void badSettingsAreClearErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server without a port") << QStringList{"--server", "10.0.0.1"} << "HOST:PORTA";
        QTest::newRow("server port zero") << QStringList{"--server", "10.0.0.1:0"} << "HOST:PORTA";
        QTest::newRow("missing settings file") << QStringList{"--settings", "/nonexistent.ini"} << "/nonexistent.ini";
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
        const QString bad = writeFile("bad.ini", "[server]\nport=70000\n");
        const QString error = errorOf({"--settings", bad}, files);
        QVERIFY2(error.contains("server/port") && error.contains(bad), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSessionSettings)
#include "tst_sessionsettings.moc"
