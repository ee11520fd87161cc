/*
 * Checks a table of settings whose values are gathered from defaults, INI files, environment
 * variables and the command line. The tests build the same small table anew, feed it through its
 * read calls in rising order of precedence, then look at the value, its origin, the error text or
 * the report. Files go to one temporary folder and environment variables belong to the whole
 * process, so these two outlive a single test. Errors are expected as exceptions, turned into text
 * for comparison.
 */
#include "platform/settings/SettingsTable.h"

#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QtTest>

using settings::Display;
using settings::SettingsTable;
using Requirement = settings::SettingsTable::FileRequirement;

// Five settings that differ in what the tests need: server/port has no environment variable,
// session/perBranch names no value and so is a bare flag, database/password has no option, and the
// last two hide all or part of their value in the report.
static SettingsTable table()
{
    return SettingsTable({
        {"server/listen", "listen", "host:port", "Address.", "127.0.0.1:50051", "TST_LISTEN"},
        {"server/port", "port", "n", "Port.", "50051"},
        {"session/perBranch", "per-branch", "", "Flag.", "false"},
        {"database/postgres", "postgres", "url", "URL.", "", "TST_URL", Display::UrlWithoutPassword},
        {"database/password", "", "", "Password.", "", "TST_PASSWORD", Display::Secret},
    });
}

class TestSettingsTable : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the full path, which the tests also look for in error messages. Opening with
    // WriteOnly empties an existing file, so a data row that writes the same name again finds
    // nothing of the row before.
    QString writeFile(const QString &name, const QByteArray &text)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    }

    static void parse(QCommandLineParser &parser, const SettingsTable &t, const QStringList &options)
    {
        // The parser must know the table's options before it parses, or it would reject them as
        // unknown. The parser takes the first argument as the program's name, hence "program".
        t.addOptionsTo(parser);
        QVERIFY(parser.parse(QStringList{"program"} + options));
    }

    // The message of the std::runtime_error that `action` throws, or an empty string when it
    // throws nothing, so a missing error fails the callers' check for the expected text.
    // Exceptions of other types pass through.
    static QString errorOf(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const std::runtime_error &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

private slots:
    // Qt Test runs this after each test function and each data row. A TST_LISTEN left set would,
    // for example, replace the default address that the report test expects.
    void cleanup()
    {
        qunsetenv("TST_LISTEN");
        qunsetenv("TST_URL");
        qunsetenv("TST_PASSWORD");
    }

    // Each source overrides the ones before it: default, first file, second file, environment,
    // command line.
    void laterSourcesOverrideEarlierOnes_data()
    {
        QTest::addColumn<bool>("systemFile");
        QTest::addColumn<bool>("userFile");
        QTest::addColumn<bool>("environment");
        QTest::addColumn<bool>("commandLine");
        QTest::addColumn<QString>("value");
        // Only a part of the origin's text: a file's origin has to contain "arquivo", the others
        // the variable's or the option's name.
        QTest::addColumn<QString>("origin");
        QTest::newRow("nothing") << false << false << false << false << "127.0.0.1:50051"
                                 << "padrão";
        QTest::newRow("system file") << true << false << false << false << "10.0.0.1:1"
                                     << "arquivo";
        QTest::newRow("user file over system file") << true << true << false << false << "10.0.0.2:2"
                                                    << "arquivo";
        QTest::newRow("environment over files") << true << true << true << false << "10.0.0.3:3"
                                                << "TST_LISTEN";
        QTest::newRow("command line over all") << true << true << true << true << "10.0.0.4:4"
                                               << "--listen";
        QTest::newRow("command line over default") << false << false << false << true << "10.0.0.4:4"
                                                   << "--listen";
    }

    void laterSourcesOverrideEarlierOnes()
    {
        QFETCH(bool, systemFile);
        QFETCH(bool, userFile);
        QFETCH(bool, environment);
        QFETCH(bool, commandLine);
        QFETCH(QString, value);
        QFETCH(QString, origin);
        SettingsTable t = table();
        const QString system = writeFile("system.ini", "[server]\nlisten=10.0.0.1:1\nport=1\n");
        const QString user = writeFile("user.ini", "[server]\nlisten=10.0.0.2:2\n");
        // The order of the read calls is the precedence under test: each one overwrites what the
        // earlier ones set.
        if (systemFile)
            t.readFile(system, Requirement::Optional);
        if (userFile)
            t.readFile(user, Requirement::Optional);
        if (environment)
            qputenv("TST_LISTEN", "10.0.0.3:3");
        // Called in every row, as is readCommandLine below: a source that does not give the
        // setting must leave the earlier value and origin alone.
        t.readEnvironment();
        QCommandLineParser parser;
        parse(parser, t, commandLine ? QStringList{"--listen", "10.0.0.4:4"} : QStringList{});
        t.readCommandLine(parser);
        QCOMPARE(t.value("server/listen"), value);
        QVERIFY2(t.origin("server/listen").contains(origin), qPrintable(t.origin("server/listen")));
        // A key the later file does not hold keeps the earlier file's value.
        QCOMPARE(t.value("server/port"), systemFile ? QString("1") : QString("50051"));
    }

    void aFlagOptionSetsTrue()
    {
        SettingsTable t = table();
        QCommandLineParser parser;
        parse(parser, t, {"--per-branch"});
        // Parsing alone leaves the table as it was; the flag changes only when the table reads the
        // parser.
        QVERIFY(!t.flag("session/perBranch"));
        t.readCommandLine(parser);
        QVERIFY(t.flag("session/perBranch"));
    }

    // INI readers such as QSettings split a value at its commas into a list; here the URL has to
    // come back as one string, "a,b" included.
    void aValueWithCommasIsKeptWhole()
    {
        SettingsTable t = table();
        t.readFile(writeFile("commas.ini", "[database]\npostgres=postgresql://u@h/db?options=a,b\n"),
                   Requirement::Required);
        QCOMPARE(t.value("database/postgres"), QString("postgresql://u@h/db?options=a,b"));
    }

    void badValuesNameTheSetting_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("port not a number") << QByteArray("[server]\nport=abc\n") << "\"server/port\"";
        // 65536 is the first number past the upper limit; aFlagOption aside, 65535 itself is
        // checked as valid further down.
        QTest::newRow("port above the range") << QByteArray("[server]\nport=65536\n") << "de 1 a 65535";
        QTest::newRow("flag not a Boolean") << QByteArray("[session]\nperBranch=talvez\n") << "true ou false";
    }

    void badValuesNameTheSetting()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        SettingsTable t = table();
        const QString path = writeFile("bad.ini", file);
        // Outside errorOf on purpose: a badly formed value is accepted on reading and refused only
        // when asked for as a number or a flag.
        t.readFile(path, Requirement::Required);
        const QString error = errorOf([&] {
            // In the flag's row the port still has its default 50051, which passes, so the error
            // comes from the flag call. In the port rows this call throws and the flag is not
            // reached.
            t.number("server/port", 1, 65535);
            t.flag("session/perBranch");
        });
        QVERIFY2(error.contains(expected) && error.contains(path), qPrintable(error));
    }

    void theLargestPortIsValid()
    {
        SettingsTable t = table();
        t.readFile(writeFile("max.ini", "[server]\nport=65535\n"), Requirement::Required);
        QCOMPARE(t.number("server/port", 1, 65535), 65535);
    }

    void filesAreChecked_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown key") << QByteArray("[server]\nlisen=1\n") << "\"server/lisen\" do arquivo";
        QTest::newRow("secret in a file") << QByteArray("[database]\npassword=x\n") << "TST_PASSWORD";
    }

    void filesAreChecked()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        SettingsTable t = table();
        const QString path = writeFile("checked.ini", file);
        // Here the reading itself throws. Optional excuses a file that is absent, not one with a
        // key the table lacks or a secret in it.
        const QString error = errorOf([&] { t.readFile(path, Requirement::Optional); });
        QVERIFY2(error.contains(expected) && error.contains(path), qPrintable(error));
        // The password in the refused file must not have reached the table.
        QCOMPARE(t.value("database/password"), QString());
    }

    void aMissingFileIsAnErrorOnlyWhenRequired()
    {
        const QString path = dir.filePath("none.ini");
        SettingsTable t = table();
        t.readFile(path, Requirement::Optional);
        // The report is a list of lines, so this matches one whole line, not a part of it.
        QVERIFY(t.report().contains("arquivo de configuração: " + path + " (ausente)"));
        const QString error = errorOf([&] { t.readFile(path, Requirement::Required); });
        QVERIFY2(error.contains(path) && error.contains("não existe"), qPrintable(error));
    }

    void theReportNeverShowsASecret()
    {
        SettingsTable t = table();
        qputenv("TST_PASSWORD", "segredo-da-senha");
        qputenv("TST_URL", "postgresql://app:senha-na-url@db:5432/menus");
        t.readEnvironment();
        // Hiding concerns the report only: value() still gives the real password.
        QCOMPARE(t.value("database/password"), QString("segredo-da-senha"));
        const QString report = t.report().join('\n');
        QVERIFY2(!report.contains("segredo-da-senha") && !report.contains("senha-na-url"), qPrintable(report));
        QVERIFY2(report.contains("database/password = (definida) (variável de ambiente TST_PASSWORD)"),
                 qPrintable(report));
        // Of the URL only the password is masked; user, host, port and database stay readable.
        QVERIFY2(report.contains("postgresql://app:***@db:5432/menus"), qPrintable(report));
        QVERIFY2(report.contains("server/listen = 127.0.0.1:50051 (padrão)"), qPrintable(report));
    }
};

// Runs with a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestSettingsTable)
#include "tst_settingstable.moc"
