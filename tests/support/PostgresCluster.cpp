/*
 * Builds a PostgreSQL server in a temporary folder by running its command line programs in turn:
 * initdb, pg_ctl start, createdb. Each step goes through run(), which leaves the reason in why_
 * when it fails, and the constructor then returns early. The URL is set last, so a non-empty one
 * means that every step passed.
 */
#include "tests/support/PostgresCluster.h"

#include "appserver/Database.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <unistd.h>

// Tries the version folders in descending name order, "16" before "15", and takes the first that
// holds initdb; empty when none does.
static QString findPostgresBin()
{
    QDir versions("/usr/lib/postgresql");
    for (const QString &v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        if (QFile::exists(versions.filePath(v + "/bin/initdb")))
            return versions.filePath(v + "/bin");
    return {};
}

// Listening on port 0 makes the system choose the port; the probe closes on return, which frees it
// for the server.
static int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool PostgresCluster::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    // As root the program runs as "postgres" through runuser; otherwise it runs as the user of the
    // tests.
    if (geteuid() == 0) {
        p.start("runuser", QStringList{"-u", "postgres", "--", bin_ + "/" + program} + arguments);
    } else {
        p.start(bin_ + "/" + program, arguments);
    }
    if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0) {
        why_ = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

PostgresCluster::PostgresCluster()
{
    bin_ = findPostgresBin();
    if (bin_.isEmpty()) {
        why_ = "PostgreSQL's server is not installed";
        return;
    }
    data_ = dir_.filePath("data");
    // This comes before initdb, which runs as "postgres" and has to create the data folder inside
    // this one.
    if (geteuid() == 0) {
        QProcess::execute("chown", {"postgres:postgres", dir_.path()});
        QProcess::execute("chmod", {"700", dir_.path()});
    }
    const int port = freePort();
    if (!run("initdb", {"-D", data_, "-U", "tester", "--auth=trust", "-E", "UTF8", "--locale=C"}))
        return;
    if (!run("pg_ctl",
             {"-D", data_, "-w", "-l", dir_.filePath("server.log"), "-o",
              QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off").arg(port).arg(dir_.path()),
              "start"}))
        return;
    // Set before createdb, so that the destructor still stops the server when creating the
    // database fails.
    started_ = true;
    if (!run("createdb", {"-h", "127.0.0.1", "-p", QString::number(port), "-U", "tester", "appserver"}))
        return;
    url_ = QStringLiteral("postgresql://tester@127.0.0.1:%1/appserver").arg(port);
}

void PostgresCluster::stop()
{
    // A failed stop leaves started_ set, so the destructor tries again; after a successful one a
    // second call does nothing.
    if (started_ && run("pg_ctl", {"-D", data_, "-w", "-m", "immediate", "stop"}))
        started_ = false;
}

PostgresCluster::~PostgresCluster()
{
    stop();
}

void emptyPostgresSchema(appserver::Database &db)
{
    db.runScript({QStringLiteral("DROP SCHEMA public CASCADE"), QStringLiteral("CREATE SCHEMA public")});
}
