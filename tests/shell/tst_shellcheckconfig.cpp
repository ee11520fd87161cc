/*
 * Starts the shell program with --check-config and judges it by its exit code and printed report.
 * initTestCase fills one temporary folder with good and broken inputs, which the tests share and
 * do not change. check runs the program on that folder with the options of good() or of a test
 * row. A good configuration exits with 0; a problem gives 1 and a line that starts with "problema:
 * ".
 */
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// `shell --check-config` through the real program, on a machine without a display: no platform
// plugin is loaded, and each file or folder the shell would need is checked and named.
class TestShellCheckConfig : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Also serves for names that are never created, such as none.crt, when a test needs a path
    // that does not exist.
    QString path(const QString &name) const { return dir.filePath(name); }

    struct Run {
        int exitCode;
        QString out, err;
    };
    Run check(const QStringList &options) const
    {
        QProcess p;
        // Starts from the real environment so that the program still finds its libraries, then
        // changes only what concerns the display and the user's settings.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "no-such-platform"); // a GUI application would abort on it
        // Points to a folder that is not created, so the settings of whoever runs the tests are
        // not picked up.
        environment.insert("XDG_CONFIG_HOME", path("config"));
        p.setProcessEnvironment(environment);
        p.start(SHELL_EXE, QStringList{"--settings", path("shell.ini"), "--check-config"} + options);
        // The limit is in milliseconds: a program that hangs is killed after 30 seconds and does
        // not block the whole run.
        if (!p.waitForFinished(30000))
            p.kill();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Rows append their own options to these and rely on the last value of a repeated option
    // winning: good() followed by --ca-file none.crt has to check none.crt, not ca.crt.
    QStringList good() const
    {
        return {"--ca-file", path("ca.crt"), "--packages", path("packages"), "--reports", path("reports")};
    }

    void write(const QString &name, const QByteArray &text) const
    {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }

private slots:
    void initTestCase()
    {
        // Empty, so that the values come from the options, but it has to exist because check names
        // it with --settings.
        write("shell.ini", "");
        // A short body between the markers is enough for the configuration test to pass, so no
        // real certificate is needed. The next file has no markers at all.
        write("ca.crt", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
        write("no-certificate.crt", "nada\n");
        QVERIFY(QDir(dir.path()).mkpath("packages") && QDir(dir.path()).mkpath("broken-packages") &&
                QDir(dir.path()).mkpath("reports"));
        QVERIFY(QFile::copy(PACKAGE_FILE, path("packages/libqmv31500.so")));
        // A good package lies beside the broken one, so the report has to single out
        // libquebrado.so in a folder that also holds a loadable library.
        QVERIFY(QFile::copy(PACKAGE_FILE, path("broken-packages/libqmv31500.so")));
        write("broken-packages/libquebrado.so", "não é uma biblioteca\n");
        QVERIFY(QFile::copy(REPORT_FILE, path("reports/QMV31510.report")));
    }

    void aGoodConfigurationPassesWithoutADisplay()
    {
        const Run r = check(good());
        QVERIFY2(r.exitCode == 0 && !r.out.contains("problema"), qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("tela QMV31500: ") && r.out.contains("relatório QMV31510: "), qPrintable(r.out));
    }

    void eachProblemIsNamed_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("problem");
        // Does not start from good(), because appending options cannot take --ca-file away.
        QTest::newRow("no CA file") << QStringList{"--packages", path("packages"), "--reports", path("reports")}
                                    << "O arquivo de CA do servidor não foi configurado";
        QTest::newRow("CA file missing") << good() + QStringList{"--ca-file", path("none.crt")}
                                         << "O arquivo de CA " + path("none.crt") +
                                                " não pode ser lido: o arquivo não existe.";
        QTest::newRow("CA file is a folder") << good() + QStringList{"--ca-file", dir.path()} << "é uma pasta";
        QTest::newRow("CA file without a certificate")
            << good() + QStringList{"--ca-file", path("no-certificate.crt")} << "não tem nenhum certificado";
        QTest::newRow("package folder missing") << good() + QStringList{"--packages", path("none")}
                                                << "A pasta de pacotes " + path("none") + " não existe.";
        // ca.crt exists but is a file, which has to give a different message from a path that does
        // not exist.
        QTest::newRow("package folder is a file") << good() + QStringList{"--packages", path("ca.crt")}
                                                  << "A pasta de pacotes " + path("ca.crt") + " não é uma pasta.";
        QTest::newRow("reports folder missing") << good() + QStringList{"--reports", path("none")}
                                                << "A pasta de relatórios " + path("none") + " não existe.";
        QTest::newRow("a package that does not load")
            << good() + QStringList{"--packages", path("broken-packages")} << "libquebrado.so";
    }

    void eachProblemIsNamed()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, problem);
        const Run r = check(options);
        QCOMPARE(r.exitCode, 1);
        // The line break in front requires the problem to start a line of its own, after some
        // earlier output.
        QVERIFY2(r.out.contains("\nproblema: ") && r.out.contains(problem), qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains("server/caFile = "), qPrintable(r.out)); // the settings are printed all the same
    }

    void plainTextNeedsNoCaFile()
    {
        // Apart from --insecure these are the options of the "no CA file" row, which exits with 1.
        const Run r = check({"--insecure", "--packages", path("packages"), "--reports", path("reports")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    }
};

QTEST_GUILESS_MAIN(TestShellCheckConfig)
#include "tst_shellcheckconfig.moc"
