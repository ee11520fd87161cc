#include "SessionSettings.h"

#include "SettingsTable.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

// The shell's settings, declared in one table: a new setting is one line of it. `--server
// HOST:PORT[,HOST:PORT…]` sets the server's addresses and is decoded in load().
static settings::SettingsTable shellSettingsTable()
{
    // Where the build writes the screen packages; an installed shell's defaults name its own folder.
    const QString builtPackages =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib/packages"));
    return settings::SettingsTable({
        {"session/operator", "operator", "code", "Operator code."},
        {"session/operatorName", "operator-name", "name", "Operator name."},
        {"session/branch", "branch", "code", "Branch in process."},
        {"session/perBranch", "per-branch", "", "Work on the branch in process only.", "false"},
        {"session/language", "language", "code", "Language code.", "pt_BR"},
        {"server/host", "", "", "Application server host.", "127.0.0.1"},
        {"server/port", "", "", "Application server port.", "50051"},
        {"server/hosts", "", "",
         "Every instance of the application server, HOST:PORT,HOST:PORT…; in place of host and port."},
        {"server/caFile", "ca-file", "file", "CA certificates (PEM) that sign the server's certificate."},
        {"server/insecure", "insecure", "", "Plain text to a server on this machine (no TLS).", "false"},
        {"packages/folder", "packages", "folder", "Folder of the screen packages.", builtPackages},
        {"localdb/file", "local-db", "file", "The host's local database (SQLite file)."},
        {"reports/folder", "reports", "folder", "Folder of the report definitions.",
         QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("reports"))},
    });
}

QString SessionSettings::usage()
{
    return QStringLiteral(
        "Options: --settings FILE, --operator CODE, --operator-name NAME, --branch CODE, "
        "--per-branch, --language CODE, --server HOST:PORT[,HOST:PORT...], --ca-file FILE, --insecure, "
        "--packages FOLDER, --open SCREEN_CODE, --local-db FILE, --reports FOLDER, --check-config. "
        "The password comes from the login dialog, or from MENUAPPROVAL_PASSWORD.");
}

SessionSettings::Files SessionSettings::defaultFiles()
{
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {QDir(settings::systemConfigDir()).filePath(QStringLiteral("shell.ini")),
            QDir(userDir).filePath(QStringLiteral("menuapproval/shell.ini"))};
}

// "HOST:PORT[,HOST:PORT…]", every address checked; `where` names the source in the error.
static QVector<rpc::ServerAddress> readAddresses(const QString &list, const QString &where)
{
    QVector<rpc::ServerAddress> out;
    for (const QString &item : list.split(',')) {
        const QString value = item.trimmed();
        const int colon = int(value.lastIndexOf(':'));
        bool ok = false;
        const int port = colon > 0 ? value.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port <= 0 || port > 65535)
            throw std::runtime_error(
                QStringLiteral("%1 espera HOST:PORTA[,HOST:PORTA…], recebido '%2'.").arg(where, list).toStdString());
        out.push_back({value.left(colon), port});
    }
    return out;
}

SessionSettings SessionSettings::load(const QStringList &arguments, const Files &files)
{
    settings::SettingsTable table = shellSettingsTable();
    QCommandLineParser parser;
    table.addOptionsTo(parser);
    const QCommandLineOption settingsFile("settings", "Settings file (INI) instead of the user's.", "file");
    const QCommandLineOption server("server", "Application server address.", "host:port");
    const QCommandLineOption open("open", "Screen to open at start.", "code");
    const QCommandLineOption checkConfig("check-config", "Print the settings it would use, and stop.");
    parser.addOptions({settingsFile, server, open, checkConfig});
    if (!parser.parse(arguments))
        throw std::runtime_error((parser.errorText() + "\n" + usage()).toStdString());

    using Requirement = settings::SettingsTable::FileRequirement;
    table.readFile(files.system, Requirement::Optional);
    if (parser.isSet(settingsFile))
        table.readFile(parser.value(settingsFile), Requirement::Required);
    else
        table.readFile(files.user, Requirement::Optional);
    table.readEnvironment();
    table.readCommandLine(parser);
    if (parser.isSet(server)) {
        const QVector<rpc::ServerAddress> addresses = readAddresses(parser.value(server), QStringLiteral("--server"));
        const QString origin = QStringLiteral("opção --server");
        table.set("server/host", addresses.first().host, origin);
        table.set("server/port", QString::number(addresses.first().port), origin);
        table.set("server/hosts", parser.value(server), origin);
    }

    SessionSettings s;
    s.operatorCode = table.value("session/operator");
    s.operatorName = table.value("session/operatorName");
    s.branch = table.value("session/branch");
    s.perBranch = table.flag("session/perBranch");
    s.language = table.value("session/language");
    if (const QString hosts = table.value("server/hosts"); !hosts.isEmpty()) {
        QVector<rpc::ServerAddress> addresses =
            readAddresses(hosts, QStringLiteral("server/hosts (%1)").arg(table.origin("server/hosts")));
        s.serverHost = addresses.first().host;
        s.serverPort = addresses.first().port;
        s.otherServers = addresses.mid(1);
    } else {
        s.serverHost = table.value("server/host");
        s.serverPort = table.number("server/port", 1, 65535);
    }
    s.caFile = table.value("server/caFile");
    s.insecure = table.flag("server/insecure");
    s.packageFolder = table.value("packages/folder");
    s.localDatabase = table.value("localdb/file");
    s.reportsFolder = table.value("reports/folder");
    s.openScreen = parser.value(open);
    s.checkConfig = parser.isSet(checkConfig);
    s.configReport = table.report();
    return s;
}
