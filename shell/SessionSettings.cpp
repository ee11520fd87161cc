/*
 * Gathers the session's settings from files, environment and command line into one
 * SessionSettings. A table declares most settings with their options, help texts and defaults;
 * load registers the options, reads the sources from weakest to strongest and copies the winning
 * values out. The server's addresses need decoding, so --server is turned into three table
 * entries, and readAddresses checks that option as well as a list from another source. A bad
 * option or address ends in std::runtime_error.
 */
#include "shell/SessionSettings.h"

#include "platform/settings/SettingsTable.h"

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
    // Each row gives the key, the option's name, the name of its value, the help text and, in some
    // rows, a default. Flags have an empty value name and the default false.
    return settings::SettingsTable({
        {"session/operator", "operator", "código", "Código do operador."},
        {"session/operatorName", "operator-name", "nome", "Nome do operador."},
        {"session/branch", "branch", "código", "Filial em processo."},
        {"session/perBranch", "per-branch", "", "Trabalha só na filial em processo.", "false"},
        {"session/language", "language", "código", "Código do idioma.", "pt_BR"},
        {"server/host", "", "", "Endereço do servidor de aplicação.", "127.0.0.1"},
        {"server/port", "", "", "Porta do servidor de aplicação.", "50051"},
        {"server/hosts", "", "",
         "Todas as instâncias do servidor de aplicação, HOST:PORTA,HOST:PORTA…; em lugar de host e port."},
        {"server/caFile", "ca-file", "arquivo", "Certificados de CA (PEM) que assinam o certificado do servidor."},
        {"server/insecure", "insecure", "", "Texto sem criptografia, sem TLS, com um servidor nesta máquina.", "false"},
        {"packages/folder", "packages", "pasta", "Pasta dos pacotes de telas.", builtPackages},
        {"localdb/file", "local-db", "arquivo", "Banco de dados local do host (arquivo SQLite)."},
        {"reports/folder", "reports", "pasta", "Pasta das definições de relatório.",
         QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("reports"))},
    });
}

// Written by hand beside the table, so a new option has to be added to this text too.
QString SessionSettings::usage()
{
    return QStringLiteral(
        "Opções: --settings ARQUIVO, --operator CÓDIGO, --operator-name NOME, --branch CÓDIGO, "
        "--per-branch, --language CÓDIGO, --server HOST:PORTA[,HOST:PORTA...], --ca-file ARQUIVO, --insecure, "
        "--packages PASTA, --open CÓDIGO_DA_TELA, --local-db ARQUIVO, --reports PASTA, "
        "--check-config (mostra as configurações e confere o arquivo de CA, as pastas, os pacotes "
        "e os relatórios, sem tela). A senha vem do diálogo de login, ou de MENUAPPROVAL_PASSWORD.");
}

SessionSettings::Files SessionSettings::defaultFiles()
{
    // The generic location leaves out the application's name, so the path does not depend on what
    // name the application object was given.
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
        // The last colon separates the port, so [::1]:50051 keeps the other colons in its host.
        const int colon = int(value.lastIndexOf(':'));
        bool ok = false;
        const int port = colon > 0 ? value.mid(colon + 1).toInt(&ok) : 0;
        // ok stays false for a missing colon or an empty host. An empty item fails too, as after a
        // trailing comma or in an empty list, so a returned list has at least one address and load
        // can call first() on it.
        if (!ok || port <= 0 || port > 65535)
            throw std::runtime_error(
                QStringLiteral("%1 espera HOST:PORTA[,HOST:PORTA…], recebido '%2'.").arg(where, list).toStdString());
        out.push_back({value.left(colon), port});
    }
    return out;
}

bool SessionSettings::asksForCheck(const QStringList &arguments)
{
    // What follows a bare -- is not an option. Without that mark end is -1, and mid then takes the
    // whole list.
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    return arguments.mid(0, end).contains(QStringLiteral("--check-config"));
}

SessionSettings SessionSettings::load(const QStringList &arguments, const Files &files)
{
    settings::SettingsTable table = shellSettingsTable();
    QCommandLineParser parser;
    table.addOptionsTo(parser);
    const QCommandLineOption settingsFile("settings", "Arquivo de configuração (INI) no lugar do usuário.", "arquivo");
    const QCommandLineOption server("server", "Endereço do servidor de aplicação.", "host:porta");
    const QCommandLineOption open("open", "Tela a abrir na partida.", "código");
    const QCommandLineOption checkConfig("check-config", "Mostra as configurações que usaria, confere-as e termina.");
    parser.addOptions({settingsFile, server, open, checkConfig});
    // parse returns false on a bad option where process would end the program, which lets load
    // throw instead.
    if (!parser.parse(arguments))
        throw std::runtime_error((settings::commandLineError(parser) + "\n" + usage()).toStdString());

    using Requirement = settings::SettingsTable::FileRequirement;
    table.readFile(files.system, Requirement::Optional);
    // A file named with --settings must exist, while the user's default file may be missing.
    if (parser.isSet(settingsFile))
        table.readFile(parser.value(settingsFile), Requirement::Required);
    else
        table.readFile(files.user, Requirement::Optional);
    table.readEnvironment();
    table.readCommandLine(parser);
    if (parser.isSet(server)) {
        const QVector<rpc::ServerAddress> addresses = readAddresses(parser.value(server), QStringLiteral("--server"));
        const QString origin = QStringLiteral("opção --server");
        // All three entries are set, even for one address: the code below prefers server/hosts, so
        // a list from a settings file would otherwise win. For db1:50051,db2:50052 the host is
        // db1, the port 50051 and hosts the whole text.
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
        // Checked here as well because the list may come from a file or the environment; its
        // origin goes into the error text.
        QVector<rpc::ServerAddress> addresses =
            readAddresses(hosts, QStringLiteral("server/hosts (%1)").arg(table.origin("server/hosts")));
        s.serverHost = addresses.first().host;
        s.serverPort = addresses.first().port;
        // Empty when the list has a single address.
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
    // Read from the parser and not the table, so only the command line can set this and
    // checkConfig.
    s.openScreen = parser.value(open);
    s.checkConfig = parser.isSet(checkConfig);
    // Made after the --server entries are set, so that it reports the addresses in use.
    s.configReport = table.report();
    return s;
}
