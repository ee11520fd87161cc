/*
 * Runs the server program and the certificate script as child processes and judges them by exit
 * code, output and the files they leave. initTestCase prepares certificates and awkward files in
 * one temporary folder, and the data rows aim settings at them. checkAndStartRefuse then runs the
 * same settings twice, as a check and as a real start, and compares the folder's listing before
 * and after. Whatever a case needs on disk must therefore exist before that helper is called. The
 * PostgreSQL cases skip when no cluster is available.
 */
#include "tests/support/BackEnds.h"
#include "tests/support/TestCertificates.h"

#include <QDirIterator>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

// The settings the server checks before it opens anything, through the real program: each problem
// named by --check-config, the same refusal at start with nothing created and nothing migrated;
// and the certificate maker whose pairs those checks accept.
class TestConfigCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    TestCertificates certificates;
    // Passed to postgresAvailable at the start of each test that uses it; the tests dereference it
    // after that call, also to ask why() when it answers false.
    std::unique_ptr<PostgresCluster> postgres;
    // Filled in initTestCase, which Qt Test runs before the data functions, so the rows can
    // already use their paths.
    TestCertificates::Pair expired, notYetValid;

    struct Run {
        int exitCode;
        QString out, err;
    };
    // Runs a program to its end and returns its exit code with both streams kept apart: the check
    // reports its problems on standard output, the refused start on standard error.
    static Run run(const QStringList &arguments, const QString &program = APPSERVER_EXE)
    {
        QProcess p;
        p.start(program, arguments);
        // A start that is not refused would go on serving, so the wait is limited to 60000 ms, one
        // minute, and the process is then killed.
        if (!p.waitForFinished(60000))
            p.kill();
        // Read as UTF-8 so that accented messages such as "não existe" match the literals in the
        // rows.
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Created empty by initTestCase, so the settings of a case are the ones on its command line.
    QString config() const { return dir.filePath("empty.ini"); }
    QString path(const QString &name) const { return dir.filePath(name); }

    // Every file and folder under the test's folder: what a refused start must leave as it was.
    QStringList everything() const
    {
        QStringList out;
        for (QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            out << it.next();
        // QDirIterator promises no order, and two listings of an unchanged folder must compare
        // equal. The list holds paths, not contents.
        out.sort();
        return out;
    }

    // A self-signed certificate for 127.0.0.1, valid from `fromDays` to `toDays` days from now,
    // with its key: the certificate maker makes none that is not valid today.
    TestCertificates::Pair certificateValid(const QString &name, long fromDays, long toDays) const
    {
        const TestCertificates::Pair pair{path(name + ".crt"), path(name + ".key")};
        EVP_PKEY *key = EVP_EC_gen("P-256");
        X509 *x = X509_new();
        // The version field counts from zero: 2 means X.509 v3, the version that allows the
        // extension added below.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // The offsets are in seconds from now: -30 days is -30 * 86400 = -2592000.
        X509_gmtime_adj(X509_getm_notBefore(x), fromDays * 86400);
        X509_gmtime_adj(X509_getm_notAfter(x), toDays * 86400);
        X509_set_pubkey(x, key);
        // This pointer is the certificate's own subject, so adding an entry to it changes the
        // certificate directly.
        X509_NAME *subject = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"),
                                   -1, -1, 0);
        // Issuer equal to subject makes it self-signed. The name is copied here, so the CN has to
        // be in it already.
        X509_set_issuer_name(x, subject);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, x, x, nullptr, nullptr, 0);
        X509_EXTENSION *names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(x, names, -1);
        // X509_add_ext stored a copy, so this one is still ours to free.
        X509_EXTENSION_free(names);
        // The signature covers all the fields set above, so signing comes last; a later change
        // would invalidate it.
        X509_sign(x, key, EVP_sha256());
        BIO *out = BIO_new_file(QFile::encodeName(pair.certificate).constData(), "w");
        PEM_write_bio_X509(out, x);
        BIO_free(out);
        out = BIO_new_file(QFile::encodeName(pair.key).constData(), "w");
        // No cipher and no passphrase: the key is written unencrypted, and a program can load it
        // without asking for one.
        PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        BIO_free(out);
        X509_free(x);
        EVP_PKEY_free(key);
        return pair;
    }

    static QStringList tls(const TestCertificates::Pair &pair)
    {
        return {"--tls-cert", pair.certificate, "--tls-key", pair.key};
    }

    // Port 0 lets the system pick a free port, whose number is then used as one where no server
    // answers.
    static int closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort(); // closed again when the probe goes
    }

    // --check-config names the problem and fails; the start refuses with the same words on its
    // log as an error, and leaves the test's folder as it was.
    void checkAndStartRefuse(const QStringList &settings, const QString &problem)
    {
        // Taken before both runs, so a file left by either one shows in the last comparison. A
        // failed QCOMPARE or QVERIFY2 here leaves this helper but not its caller, which goes on
        // with its next statement.
        const QStringList before = everything();
        const Run check = run(QStringList{"--config", config(), "--check-config"} + settings);
        QCOMPARE(check.exitCode, 1);
        // The newline before "problema: " asks for it at the start of a line, after at least one
        // other line of output.
        QVERIFY2(check.out.contains("\nproblema: ") && check.out.contains(problem), qPrintable(check.out + check.err));
        const Run start = run(QStringList{"--config", config()} + settings);
        QCOMPARE(start.exitCode, 1);
        // The refusal must be the first thing logged; "<3>" is the syslog priority for an error.
        QVERIFY2(start.err.startsWith("<3>appserver: ") && start.err.contains(problem), qPrintable(start.err));
        QCOMPARE(everything(), before);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(certificates.why.isEmpty(), qPrintable(certificates.why));
        // Opening for writing creates the file, and the temporary object closes it at once. It has
        // to exist before the first listing is taken.
        QFile(config()).open(QIODevice::WriteOnly);
        // Valid from 30 days ago until yesterday; the next one starts in two days and ends in 30.
        expired = certificateValid("expired", -30, -1);
        notYetValid = certificateValid("not-yet", 2, 30);
        // Readable text without a PEM block, so that parsing fails and not reading. This file and
        // the next are flushed and closed when the function returns, before a program looks at
        // them.
        QFile notPem(path("not-pem.crt"));
        QVERIFY(notPem.open(QIODevice::WriteOnly));
        notPem.write("nada de certificado\n");
        QFile file(path("a-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QDir(dir.path()).mkpath("locked"));
        // Read and execute without write: the folder can be entered, but an ordinary user cannot
        // create a database in it.
        QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile::copy(certificates.trusted.key, path("locked.key"));
        // Write permission alone leaves a key that exists but cannot be read. It is a copy, so the
        // trusted key stays usable for the other rows.
        QFile::setPermissions(path("locked.key"), QFileDevice::WriteOwner);
    }

    void aGoodConfigurationPassesAndCreatesNothing_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::newRow("TLS on the certificate's address")
            << QStringList{"--listen", "127.0.0.1:50051"} + tls(certificates.trusted);
        QTest::newRow("TLS on its name localhost")
            << QStringList{"--listen", "localhost:50051"} + tls(certificates.trusted);
        QTest::newRow("TLS on every address") << QStringList{"--listen", "0.0.0.0:50051"} + tls(certificates.elsewhere);
        QTest::newRow("plain text on loopback") << QStringList{"--listen", "127.0.0.1:50051", "--insecure"};
    }

    void aGoodConfigurationPassesAndCreatesNothing()
    {
        QFETCH(QStringList, settings);
        const QStringList before = everything();
        // The database file does not exist yet, and the check must accept its path without
        // creating it.
        const Run r =
            run(QStringList{"--config", config(), "--check-config", "--database", path("new.sqlite")} + settings);
        QVERIFY2(r.exitCode == 0 && !r.out.contains("problema"), qPrintable(r.out + r.err));
        QCOMPARE(everything(), before);
    }

    void eachProblemIsNamedAndStopsTheStart_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("problem");
        // With port 0 a start cannot fail merely because a fixed port is taken, which would hide
        // the problem under test.
        const QStringList loopback{"--listen", "127.0.0.1:0", "--database", path("new.sqlite")};
        const TestCertificates::Pair &good = certificates.trusted;
        QTest::newRow("certificate missing")
            << loopback + QStringList{"--tls-cert", path("none.crt"), "--tls-key", good.key}
            << "O certificado TLS " + path("none.crt") + " não pode ser lido: o arquivo não existe.";
        QTest::newRow("key is a folder") << loopback +
                                                QStringList{"--tls-cert", good.certificate, "--tls-key", dir.path()}
                                         << "A chave TLS " + dir.path() + " não pode ser lida: é uma pasta";
        if (geteuid() != 0) // root reads whatever the permissions say
            QTest::newRow("key unreadable")
                << loopback + QStringList{"--tls-cert", good.certificate, "--tls-key", path("locked.key")}
                << "não tem permissão para lê-lo";
        QTest::newRow("certificate not PEM")
            << loopback + QStringList{"--tls-cert", path("not-pem.crt"), "--tls-key", good.key}
            << "não é um certificado no formato PEM";
        // Both files are readable; what is wrong is the pairing. The message must name the two of
        // them.
        QTest::newRow("key of another certificate")
            << loopback + QStringList{"--tls-cert", good.certificate, "--tls-key", certificates.stranger.key}
            << "A chave TLS " + certificates.stranger.key + " não é a do certificado " + good.certificate;
        // The expected text stops before the date, which changes with the day of the run.
        QTest::newRow("certificate expired")
            << loopback + tls(expired) << "O certificado TLS " + expired.certificate + " venceu em ";
        QTest::newRow("certificate not valid yet") << loopback + tls(notYetValid) << "só vale a partir de";
        QTest::newRow("certificate of another address")
            << loopback + tls(certificates.elsewhere) << "não vale para o endereço de escuta 127.0.0.1";
        QTest::newRow("certificate without the host name")
            << QStringList{"--listen", "app.example:0", "--database", path("new.sqlite")} + tls(good)
            << "não vale para o endereço de escuta app.example";
        QTest::newRow("neither TLS nor plain text") << loopback << "--tls-cert ARQUIVO --tls-key ARQUIVO";
        QTest::newRow("plain text on every address")
            << QStringList{"--listen", "0.0.0.0:0", "--insecure", "--database", path("new.sqlite")} << "não em 0.0.0.0";
        // Ends with --database on purpose: each row appends the path as that option's value, so it
        // must come directly after this list.
        const QStringList plain{"--listen", "127.0.0.1:0", "--insecure", "--database"};
        // The parent folder is missing, and the message must name that folder, not the database
        // file.
        QTest::newRow("database folder missing")
            << plain + QStringList{path("none/new.sqlite")} << "a pasta " + path("none") + " não existe";
        QTest::newRow("database folder is a file")
            << plain + QStringList{path("a-file/new.sqlite")} << path("a-file") + " não é uma pasta";
        QTest::newRow("database is a folder") << plain + QStringList{dir.path()} << "é uma pasta, não um arquivo";
        // Root may also write where the permissions forbid it, so the row would not be refused.
        if (geteuid() != 0)
            QTest::newRow("database folder read-only") << plain + QStringList{path("locked/new.sqlite")}
                                                       << "não tem permissão para gravar na pasta " + path("locked");
    }

    void eachProblemIsNamedAndStopsTheStart()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, problem);
        checkAndStartRefuse(settings, problem);
    }

    void postgresProblemsAreNamed_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        // False moves the URL to a closed port; true keeps the running cluster, which must then
        // itself reject the user or the database.
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("problem");
        QTest::newRow("server down") << "tester"
                                     << "appserver" << false << "não responde";
        QTest::newRow("unknown user")
            << "ninguem"
            << "appserver" << true << "recusou a conexão do usuário ninguem ao banco appserver: o usuário não existe";
        QTest::newRow("unknown database") << "tester"
                                          << "nenhum" << true << "o banco não existe";
    }

    void postgresProblemsAreNamed()
    {
        QFETCH(QString, user);
        QFETCH(QString, database);
        QFETCH(bool, listening);
        QFETCH(QString, problem);
        if (!postgresAvailable(postgres))
            QSKIP(qPrintable("PostgreSQL unavailable: " + postgres->why()));
        // Starts from the cluster's working URL and replaces one part or another, so host and
        // remaining options stay right.
        QUrl url(postgres->url());
        url.setUserName(user);
        url.setPath("/" + database);
        if (!listening)
            url.setPort(closedPort());
        checkAndStartRefuse({"--listen", "127.0.0.1:0", "--insecure", "--postgres", url.toString()}, problem);
    }

    // The checks run before the schema: a refused start leaves the database without a table.
    void aRefusedStartMigratesNothing()
    {
        if (!postgresAvailable(postgres))
            QSKIP(qPrintable("PostgreSQL unavailable: " + postgres->why()));
        // The database settings are good and the certificate alone is expired, so nothing but the
        // order of the steps keeps the schema from being created.
        checkAndStartRefuse(QStringList{"--listen", "127.0.0.1:0", "--postgres", postgres->url()} + tls(expired),
                            "venceu em");
        int tables = -1;
        {
            // The connection and its query live in this inner block because both must be gone
            // before removeDatabase, or Qt warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "look");
            const QUrl url(postgres->url());
            db.setHostName(url.host());
            db.setPort(url.port());
            db.setUserName(url.userName());
            // A URL path carries a leading slash: "/name" becomes "name".
            db.setDatabaseName(url.path().mid(1));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'") && q.next());
            tables = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase("look");
        QCOMPARE(tables, 0);
    }

    // The maker's certificate names what the clients dial, as an address or a DNS name: the
    // server's check accepts it on that listen address and on no other.
    void theCertificateMakerNamesAnAddressOrAHost_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("other");
        QTest::newRow("IPv4 address") << "10.1.2.3"
                                      << "10.1.2.3:50051"
                                      << "10.1.2.4:50051";
        // The brackets separate the address's own colons from the one before the port; the
        // certificate maker gets the bare address.
        QTest::newRow("IPv6 address") << "::1"
                                      << "[::1]:50051"
                                      << "[::2]:50051";
        QTest::newRow("DNS name") << "app.example.com.br"
                                  << "app.example.com.br:50051"
                                  << "outro.example.com.br:50051";
    }

    void theCertificateMakerNamesAnAddressOrAHost()
    {
        QFETCH(QString, name);
        QFETCH(QString, listen);
        QFETCH(QString, other);
        // Not created here: the script has to make the folder itself.
        const QString folder = path("made-" + name);
        // Run through bash, so the script needs no execute permission.
        const Run made = run({MAKE_TLS_CERT, folder, name}, "bash");
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const QStringList pair{"--tls-cert", folder + "/server.crt", "--tls-key", folder + "/server.key"};
        const QStringList common{"--config", config(), "--check-config", "--database", path("new.sqlite")};
        // With --check-config nothing is opened, so the listen address need not belong to this
        // machine.
        const Run accepted = run(common + pair + QStringList{"--listen", listen});
        QVERIFY2(accepted.exitCode == 0, qPrintable(accepted.out));
        // Same pair, different address: a refusal now can only come from the names in the
        // certificate.
        const Run refused = run(common + pair + QStringList{"--listen", other});
        QVERIFY2(refused.exitCode == 1 && refused.out.contains("não vale para o endereço de escuta"),
                 qPrintable(refused.out));
    }

    void theCertificateMakerTellsWhyItFailed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("told");
        // Each text is looked for separately in standard error: the script's own message, the file
        // concerned and the system's reason.
        QTest::newRow("openssl cannot write the key")
            << "10.1.2.3" << 1 << QStringList{"o openssl não fez o certificado", "server.key", "Is a directory"};
        // The exit code 2 tells a bad name from a failure of openssl, which gives 1, although
        // server.key is a folder in this row too.
        QTest::newRow("neither an address nor a name")
            << "a,b/c" << 2 << QStringList{"\"a,b/c\" não é um endereço IP nem um nome DNS"};
    }

    void theCertificateMakerTellsWhyItFailed()
    {
        QFETCH(QString, name);
        QFETCH(int, exitCode);
        QFETCH(QStringList, told);
        // The row's name has spaces, so its hash serves as a plain folder name that differs from
        // row to row.
        const QString folder = path("failing-" + QString::number(qHash(QString(QTest::currentDataTag()))));
        QVERIFY(QDir().mkpath(folder + "/server.key")); // a folder where the key goes
        const Run r = run({MAKE_TLS_CERT, folder, name}, "bash");
        QCOMPARE(r.exitCode, exitCode);
        for (const QString &t : told)
            QVERIFY2(r.err.contains(t), qPrintable(r.err));
        // A failed run must not leave a certificate behind that has no key.
        QVERIFY(!QFile::exists(folder + "/server.crt"));
    }
};

QTEST_GUILESS_MAIN(TestConfigCheck)
#include "tst_configcheck.moc"
