// The reference application server.
//
//   appserver [--config FILE] [--listen HOST:PORT] [--database FILE | --postgres URL] [--check-config]
//             [--init-demo --demo-passwords FILE] [--port-file FILE] [--call-delay MS]
//             (--tls-cert FILE --tls-key FILE | --insecure)
//   appserver operator SUBCOMMAND …   (the operators' administration: OperatorCommand.h)
//
// Settings come from the configuration file (the installed one unless --config names another),
// then the environment, then the command line, each overriding the one before. The PostgreSQL
// password comes from the environment only, which keeps it out of the process list and the
// configuration file. Passwords and tokens are never logged.

#include "AprovCardMatrModule.h"
#include "CallDelay.h"
#include "CustProdModule.h"
#include "Database.h"
#include "DemoData.h"
#include "LocalTime.h"
#include "OperatorCommand.h"
#include "ReportModule.h"
#include "RpcServer.h"
#include "Schema.h"
#include "ServerSettings.h"
#include "SessionStore.h"
#include "SystemdNotify.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <csignal>
#include <cstdio>

namespace {

rpc::RpcServer *running = nullptr;

void stopOnSignal(int)
{
    if (running) {
        appserver::notifyStopping();
        std::_Exit(0); // the database commits each call whole; nothing is left half-written
    }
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
    if (appserver::isOperatorCommand(argc, argv))
        return appserver::runOperatorCommand(argc, argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    settings::SettingsTable table = appserver::serverSettingsTable();
    parser.setApplicationDescription(appserver::serverHelpText(table) + appserver::operatorCommandHelp());
    parser.addHelpOption();
    table.addOptionsTo(parser);
    const QCommandLineOption configFile("config", "Configuration file (INI).", "file", appserver::defaultConfigFile());
    const QCommandLineOption checkConfig("check-config", "Print the settings it would use, and stop.");
    const QCommandLineOption initDemo("init-demo", "Fill the (new) database with demo data and stop.");
    const QCommandLineOption demoPasswords("demo-passwords", "INI file with the demo operators' passwords.", "file");
    const QCommandLineOption largeMonth("init-large-month", "Fill the (new) database with N branches x 5 services.",
                                        "N");
    const QCommandLineOption portFile("port-file", "Write the bound port to this file once listening.", "file");
    parser.addOptions({configFile, checkConfig, initDemo, demoPasswords, largeMonth, portFile});
    parser.process(app);

    try {
        using Requirement = settings::SettingsTable::FileRequirement;
        table.readFile(parser.value(configFile),
                       parser.isSet(configFile) ? Requirement::Required : Requirement::Optional);
        table.readEnvironment();
        table.readCommandLine(parser);
        const appserver::ServerSettings settings = appserver::ServerSettings::from(table);
        const appserver::DatabaseConfig &config = settings.database;
        if (parser.isSet(checkConfig)) {
            for (const QString &line : table.report())
                std::printf("%s\n", qPrintable(line));
            const QString store = config.isPostgres() ? QStringLiteral("PostgreSQL") : "SQLite " + config.sqliteFile;
            std::printf("banco de dados: %s\n", qPrintable(store));
            return 0;
        }
        appserver::Database db(config);
        appserver::migrateSchema(db);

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

        settings.requireChannel();
        rpc::ModuleRegistry modules;
        appserver::AprovCardMatrModule approval(db);
        approval.registerIn(modules);
        appserver::CustProdModule costs(db);
        costs.registerIn(modules);
        appserver::ReportModule reports(db);
        reports.registerIn(modules);
        appserver::SessionStore sessions(db);
        appserver::DelayedSessions delayedSessions(sessions, settings.callDelayMs);
        rpc::RpcServer server(modules, delayedSessions);

        const int port = server.start(settings.listenHost, settings.listenPort, settings.security);
        // Whole or not there: whoever waits for the file reads it the moment it shows.
        if (parser.isSet(portFile)) {
            QSaveFile f(parser.value(portFile));
            if (f.open(QIODevice::WriteOnly)) {
                f.write(QByteArray::number(port));
                f.commit();
            }
        }
        std::printf("Application server listening on %s:%d (%s, %s)\n", qPrintable(settings.listenHost), port,
                    settings.security.insecure ? "plain text" : "TLS",
                    config.isPostgres() ? "PostgreSQL" : qPrintable(config.sqliteFile));
        std::fflush(stdout);
        appserver::notifyReady(QStringLiteral("Atendendo em %1:%2").arg(settings.listenHost).arg(port));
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
