// The reference application server.
//
//   appserver [--listen HOST:PORT] [--database FILE | --postgres URL] [--init-demo --demo-passwords FILE]
//             [--port-file FILE]
//
// The PostgreSQL URL may also come from APPSERVER_POSTGRES_URL, which keeps its password out of
// the process list. Passwords and tokens are never logged.

#include "AprovCardMatrModule.h"
#include "CustProdModule.h"
#include "Database.h"
#include "DemoData.h"
#include "LocalTime.h"
#include "RpcServer.h"
#include "SessionStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <csignal>
#include <cstdio>

namespace {

rpc::RpcServer *running = nullptr;

void stopOnSignal(int)
{
    if (running)
        std::_Exit(0); // the database commits each call whole; nothing is left half-written
}

QMap<QString, QString> readPasswords(const QString &file)
{
    if (!QFile::exists(file))
        throw std::runtime_error(QStringLiteral("The demo password file %1 does not exist.").arg(file).toStdString());
    QSettings ini(file, QSettings::IniFormat);
    QMap<QString, QString> out;
    ini.beginGroup(QStringLiteral("passwords"));
    for (const QString &key : ini.childKeys())
        out[key] = ini.value(key).toString();
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    ds::cacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Application server of the menu-approval screens."));
    parser.addHelpOption();
    const QCommandLineOption listen("listen", "Address to listen on.", "host:port", "127.0.0.1:50051");
    const QCommandLineOption database("database", "SQLite database file.", "file", "appserver.sqlite");
    const QCommandLineOption postgres("postgres", "PostgreSQL URL instead of SQLite.", "url");
    const QCommandLineOption initDemo("init-demo", "Fill the (new) database with demo data and stop.");
    const QCommandLineOption demoPasswords("demo-passwords", "INI file with the demo operators' passwords.", "file");
    const QCommandLineOption largeMonth("init-large-month", "Fill the (new) database with N branches x 5 services.",
                                        "N");
    const QCommandLineOption portFile("port-file", "Write the bound port to this file once listening.", "file");
    parser.addOptions({listen, database, postgres, initDemo, demoPasswords, largeMonth, portFile});
    parser.process(app);

    try {
        appserver::DatabaseConfig config;
        config.sqliteFile = parser.value(database);
        config.postgresUrl =
            parser.isSet(postgres) ? parser.value(postgres) : qEnvironmentVariable("APPSERVER_POSTGRES_URL");
        appserver::Database db(config);
        db.createSchema();

        if (parser.isSet(initDemo)) {
            appserver::fillDemoData(db, readPasswords(parser.value(demoPasswords)), QDate::currentDate());
            std::printf("Demo data written.\n");
            return 0;
        }
        if (parser.isSet(largeMonth)) {
            const auto passwords = readPasswords(parser.value(demoPasswords));
            appserver::fillLargeMonth(db, parser.value(largeMonth).toInt(), QDate::currentDate(),
                                      QStringLiteral("MEDICAO"), passwords.value(QStringLiteral("MEDICAO")));
            std::printf("Large month written.\n");
            return 0;
        }

        rpc::ModuleRegistry modules;
        appserver::AprovCardMatrModule approval(db);
        approval.registerIn(modules);
        appserver::CustProdModule costs(db);
        costs.registerIn(modules);
        appserver::SessionStore sessions(db);
        rpc::RpcServer server(modules, sessions);

        const QString address = parser.value(listen);
        const int colon = address.lastIndexOf(':');
        const int port = server.start(address.left(colon), address.mid(colon + 1).toInt());
        if (parser.isSet(portFile)) {
            QFile f(parser.value(portFile));
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray::number(port));
        }
        std::printf("Application server listening on %s:%d (%s)\n", qPrintable(address.left(colon)), port,
                    config.isPostgres() ? "PostgreSQL" : qPrintable(config.sqliteFile));
        std::fflush(stdout);
        running = &server;
        std::signal(SIGTERM, stopOnSignal);
        std::signal(SIGINT, stopOnSignal);
        server.wait();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
