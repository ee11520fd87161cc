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
// configuration file. Passwords and tokens are never logged. Every start checks the settings
// (ConfigCheck) before it opens the database: one that fails has created and migrated nothing.

#include "appserver/AllocatorArenas.h"
#include "appserver/AprovCardMatrModule.h"
#include "appserver/CallDelay.h"
#include "appserver/ConfigCheck.h"
#include "appserver/CustProdModule.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/HealthProbe.h"
#include "appserver/OperatorCommand.h"
#include "appserver/ReportModule.h"
#include "appserver/Schema.h"
#include "appserver/ServerSettings.h"
#include "appserver/SessionStore.h"
#include "appserver/SystemdNotify.h"
#include "platform/dataset/LocalTime.h"
#include "platform/rpc/RpcServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <csignal>
#include <cstdio>

namespace {

// Null until the server listens. The signal handler only tests it against null and calls nothing
// on the server through it.
rpc::RpcServer *running = nullptr;

// Ends the process from inside the handler with status 0: server.wait() does not return on this
// path, and no destructor of main's objects runs, neither the server's nor the database's.
void stopOnSignal(int)
{
    if (running) {
        appserver::notifyStopping();
        std::_Exit(0); // the database commits each call whole; nothing is left half-written
    }
}

// Maps each key directly under the file's [passwords] group to its value; fillDemoData takes the
// whole map, the large month only the entry MEDICAO.
QMap<QString, QString> readPasswords(const QString &file)
{
    // QSettings reads a missing file as an empty one, which would pass for a file without
    // passwords. An option left out gives an empty path and is refused here too.
    if (!QFile::exists(file))
        throw std::runtime_error(
            QStringLiteral("O arquivo de senhas de demonstração %1 não existe.").arg(file).toStdString());
    QSettings ini(file, QSettings::IniFormat);
    QMap<QString, QString> out;
    ini.beginGroup(QStringLiteral("passwords"));
    for (const QString &key : ini.childKeys())
        out[key] = ini.value(key).toString();
    return out;
}

void fail(const QString &problem)
{
    rpc::writeLogLine(rpc::Severity::Error, "appserver: " + problem);
}

// --check-config: the settings with where each came from, then every problem of the checks.
int checkConfiguration(const settings::SettingsTable &table, const appserver::ServerSettings &settings)
{
    for (const QString &line : table.report())
        std::printf("%s\n", qPrintable(line));
    const appserver::DatabaseConfig &config = settings.database;
    const QString store = config.isPostgres() ? QStringLiteral("PostgreSQL") : "SQLite " + config.sqliteFile;
    std::printf("banco de dados: %s\n", qPrintable(store));
    // Both lists are built before anything is judged, so a database problem does not hide one of
    // the channel; the exit status is 1 as soon as either has an entry.
    const QStringList problems = appserver::databaseProblems(config) + appserver::channelProblems(settings);
    for (const QString &problem : problems)
        std::printf("problema: %s\n", qPrintable(problem));
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Process-wide setup comes before the branch below, so that the operator command runs with it
    // as the server does.
    appserver::shareAllocatorArenas();
    ds::cacheLocalTimeZone();
    // The operator command leaves here with the raw arguments: the parser below does not know its
    // subcommands and would refuse their options.
    if (appserver::isOperatorCommand(argc, argv))
        return appserver::runOperatorCommand(argc, argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // The same table declares its options to the parser now and reads their values back after
    // parsing, so it has to be filled in before parse().
    settings::SettingsTable table = appserver::serverSettingsTable();
    table.addOptionsTo(parser);
    const QCommandLineOption configFile("config", "Arquivo de configuração (INI).", "arquivo",
                                        appserver::defaultConfigFile());
    const QCommandLineOption checkConfig(
        "check-config", "Mostra as configurações que usaria, confere certificado, chave e banco, e termina.");
    const QCommandLineOption initDemo("init-demo", "Preenche o banco (novo) com dados de demonstração e termina.");
    const QCommandLineOption demoPasswords("demo-passwords",
                                           "Arquivo INI com as senhas dos operadores de demonstração.", "arquivo");
    const QCommandLineOption largeMonth("init-large-month", "Preenche o banco (novo) com N filiais x 5 serviços.", "N");
    const QCommandLineOption portFile("port-file", "Grava a porta neste arquivo quando passa a escutar.", "arquivo");
    const QCommandLineOption help(QStringList{"h", "help"}, "Mostra esta ajuda e termina.");
    const QList<QCommandLineOption> options{configFile, checkConfig, initDemo, demoPasswords,
                                            largeMonth, portFile,    help};
    parser.addOptions(options);
    // parse() reports a bad command line by returning false, where process() would print and exit
    // by itself; that lets the error go through fail(). For the same reason --help is declared and
    // answered by hand.
    if (!parser.parse(QCoreApplication::arguments())) {
        fail(settings::commandLineError(parser) + " Veja appserver --help.");
        return 1;
    }
    // Answered before any settings are read, so the help still shows when the configuration file
    // is broken.
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(appserver::serverHelpText(table, options) + appserver::operatorCommandHelp()));
        return 0;
    }

    try {
        using Requirement = settings::SettingsTable::FileRequirement;
        // value() yields the default path when --config is absent. That default file may be
        // missing, while a file the user named must be there.
        table.readFile(parser.value(configFile),
                       parser.isSet(configFile) ? Requirement::Required : Requirement::Optional);
        table.readEnvironment();
        table.readCommandLine(parser);
        const appserver::ServerSettings settings = appserver::ServerSettings::from(table);
        const appserver::DatabaseConfig &config = settings.database;
        if (parser.isSet(checkConfig))
            return checkConfiguration(table, settings);
        // The two filling runs write their data and end without listening, so a problem of address
        // or certificate must not stop them.
        const bool serves = !parser.isSet(initDemo) && !parser.isSet(largeMonth);
        const QStringList problems =
            appserver::databaseProblems(config) + (serves ? appserver::channelProblems(settings) : QStringList());
        if (!problems.isEmpty()) {
            for (const QString &problem : problems)
                fail(problem);
            return 1;
        }
        appserver::Database db(config);
        // Comes before both the filling runs and the modules, since all of them work on the
        // migrated schema.
        appserver::migrateSchema(db);

        if (parser.isSet(initDemo)) {
            // The passwords are read as an argument, before fillDemoData starts: a missing file
            // throws while no demonstration row is written yet. With both filling options given,
            // this one runs and the large month is not reached.
            appserver::fillDemoData(db, readPasswords(parser.value(demoPasswords)), QDate::currentDate());
            std::printf("Dados de demonstração gravados.\n");
            return 0;
        }
        if (parser.isSet(largeMonth)) {
            const auto passwords = readPasswords(parser.value(demoPasswords));
            appserver::fillLargeMonth(db, parser.value(largeMonth).toInt(), QDate::currentDate(),
                                      QStringLiteral("MEDICAO"), passwords.value(QStringLiteral("MEDICAO")));
            std::printf("Mês grande gravado.\n");
            return 0;
        }

        // Locals are destroyed in reverse order, and these refer to one another: the server must
        // be declared after the registry, modules and sessions it uses, and they after the
        // database. Moving one up would leave a reference to a destroyed object while main
        // unwinds.
        rpc::ModuleRegistry modules;
        appserver::AprovCardMatrModule approval(db);
        approval.registerIn(modules);
        appserver::CustProdModule costs(db);
        costs.registerIn(modules);
        appserver::ReportModule reports(db);
        reports.registerIn(modules);
        appserver::SessionStore sessions(db);
        // The server is given this wrapper, not the session store itself, so the configured call
        // delay takes effect through it.
        appserver::DelayedSessions delayedSessions(sessions, settings.callDelayMs);
        rpc::RpcServer server(modules, delayedSessions);

        // The port that start() returns, not the configured one, goes into the port file, the
        // printed line and the status text.
        const int port = server.start(settings.listenHost, settings.listenPort, settings.security);
        // The callback holds the server by reference, so the probe is declared after it and is
        // destroyed first.
        const appserver::HealthProbe health(config, [&server](bool answers) { server.setServing(answers); });
        // Whole or not there: whoever waits for the file reads it the moment it shows.
        if (parser.isSet(portFile)) {
            QSaveFile f(parser.value(portFile));
            if (f.open(QIODevice::WriteOnly)) {
                f.write(QByteArray::number(port));
                // QSaveFile writes to a temporary file and renames it here; without commit() the
                // destructor would discard it.
                f.commit();
            }
        }
        std::printf("Servidor de aplicação escutando em %s:%d (%s, %s)\n", qPrintable(settings.listenHost), port,
                    settings.security.insecure ? "texto sem criptografia" : "TLS",
                    config.isPostgres() ? "PostgreSQL" : qPrintable(config.sqliteFile));
        // Into a pipe or file stdout is fully buffered, and main now blocks in wait(); without the
        // flush the line would stay in the buffer, and be lost when the handler ends the process
        // with _Exit.
        std::fflush(stdout);
        // Sent after the port file is handled, so units the manager starts next can look for it at
        // once.
        appserver::notifyReady(QStringLiteral("Atendendo em %1:%2").arg(settings.listenHost).arg(port));
        // Set before the handlers are installed: a signal handled with the pointer still null
        // would be swallowed without stopping the process.
        running = &server;
        std::signal(SIGTERM, stopOnSignal);
        std::signal(SIGINT, stopOnSignal);
        server.wait();
    } catch (const std::exception &e) {
        // The messages thrown here are built with toStdString(), which gives UTF-8, so they are
        // decoded as such.
        fail(QString::fromUtf8(e.what()));
        return 1;
    }
    return 0;
}
