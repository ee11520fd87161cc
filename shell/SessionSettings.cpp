#include "SessionSettings.h"

#include <QCommandLineParser>
#include <QSettings>
#include <stdexcept>

QString SessionSettings::usage()
{
    return QStringLiteral("Options: --settings FILE, --operator CODE, --operator-name NAME, --branch CODE, "
                          "--per-branch, --language CODE, --server HOST:PORT, --open SCREEN_CODE, --local-db FILE, "
                          "--packages FOLDER. "
                          "The password comes from the login dialog, or from MENUAPPROVAL_PASSWORD.");
}

SessionSettings SessionSettings::load(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption settingsFile("settings", "Settings file (INI).", "file");
    const QCommandLineOption op("operator", "Operator code.", "code");
    const QCommandLineOption opName("operator-name", "Operator name.", "name");
    const QCommandLineOption branch("branch", "Branch in process.", "code");
    const QCommandLineOption perBranch("per-branch", "Work on the branch in process only.");
    const QCommandLineOption language("language", "Language code.", "code");
    const QCommandLineOption server("server", "Application server address.", "host:port");
    const QCommandLineOption open("open", "Screen to open at start.", "code");
    const QCommandLineOption localDb("local-db", "The host's local database (SQLite file).", "file");
    const QCommandLineOption packages("packages", "The folder of the screen packages.", "folder");
    parser.addOptions({settingsFile, op, opName, branch, perBranch, language, server, open, localDb, packages});
    if (!parser.parse(arguments))
        throw std::runtime_error((parser.errorText() + "\n" + usage()).toStdString());

    SessionSettings s;
    if (parser.isSet(settingsFile)) {
        QSettings ini(parser.value(settingsFile), QSettings::IniFormat);
        s.operatorCode = ini.value("session/operator").toString();
        s.operatorName = ini.value("session/operatorName").toString();
        s.branch = ini.value("session/branch").toString();
        s.perBranch = ini.value("session/perBranch", false).toBool();
        s.language = ini.value("session/language", s.language).toString();
        s.serverHost = ini.value("server/host", s.serverHost).toString();
        s.serverPort = ini.value("server/port", s.serverPort).toInt();
        s.localDatabase = ini.value("localdb/file").toString();
        s.packageFolder = ini.value("packages/folder").toString();
    }
    if (parser.isSet(op))
        s.operatorCode = parser.value(op);
    if (parser.isSet(opName))
        s.operatorName = parser.value(opName);
    if (parser.isSet(branch))
        s.branch = parser.value(branch);
    if (parser.isSet(perBranch))
        s.perBranch = true;
    if (parser.isSet(language))
        s.language = parser.value(language);
    if (parser.isSet(server)) {
        const QString value = parser.value(server);
        const int colon = value.lastIndexOf(':');
        bool ok = false;
        const int port = colon > 0 ? value.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port <= 0 || port > 65535)
            throw std::runtime_error(QStringLiteral("--server expects HOST:PORT, got '%1'.").arg(value).toStdString());
        s.serverHost = value.left(colon);
        s.serverPort = port;
    }
    if (parser.isSet(open))
        s.openScreen = parser.value(open);
    if (parser.isSet(localDb))
        s.localDatabase = parser.value(localDb);
    if (parser.isSet(packages))
        s.packageFolder = parser.value(packages);
    return s;
}
