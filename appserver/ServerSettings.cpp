#include "ServerSettings.h"

#include <QDir>
#include <stdexcept>

namespace appserver {

using settings::Display;

settings::SettingsTable serverSettingsTable()
{
    return settings::SettingsTable({
        {"server/listen", "listen", "host:port", "Address to listen on.", "127.0.0.1:50051"},
        {"database/file", "database", "file", "SQLite database file.", "appserver.sqlite"},
        {"database/postgres", "postgres", "url", "PostgreSQL URL, used instead of SQLite.", "",
         "APPSERVER_POSTGRES_URL", Display::UrlWithoutPassword},
        {"database/password", "", "", "PostgreSQL password.", "", "APPSERVER_POSTGRES_PASSWORD", Display::Secret},
        {"tls/certificate", "tls-cert", "file", "TLS certificate chain of the server (PEM).", "", "APPSERVER_TLS_CERT"},
        {"tls/key", "tls-key", "file", "Private key of the TLS certificate (PEM, readable by the server only).", "",
         "APPSERVER_TLS_KEY"},
        {"server/insecure", "insecure", "", "Plain text without TLS; allowed on a loopback address only.", "false"},
        {"demo/callDelay", "call-delay", "ms",
         "Holds every call of a session this many milliseconds before it runs, to show how the screens wait for a "
         "slow server (demonstrations only; 0, the default, holds none).",
         "0"},
    });
}

QString defaultConfigFile()
{
    return QDir(settings::systemConfigDir()).filePath(QStringLiteral("appserver.ini"));
}

QString serverHelpText(const settings::SettingsTable &table)
{
    QString text =
        QStringLiteral(
            "Application server of the menu-approval screens.\n\n"
            "Settings come from the configuration file (--config FILE, by default %1), then the environment, then "
            "the command line, each overriding the one before; --check-config prints them and where each came from.\n\n"
            "Settings (file key, option, environment variable):\n")
            .arg(defaultConfigFile());
    for (const settings::Setting &s : table.settings())
        text += QStringLiteral("  %1  %2  %3  %4\n")
                    .arg(s.name, s.option.isEmpty() ? QStringLiteral("-") : "--" + s.option,
                         s.environment.isEmpty() ? QStringLiteral("-") : s.environment, s.description);
    text += QStringLiteral(
        "\nTLS: the server presents the certificate chain of --tls-cert with the private key of --tls-key (PEM "
        "files; the key readable by the server's user only). Clients trust it through a CA file: the CA that "
        "signed the certificate, or the certificate itself when it is self-signed. scripts/make-tls-cert DIR "
        "[ADDRESS] makes a self-signed one for an address (127.0.0.1 by default). Without TLS the server needs "
        "--insecure and listens on a loopback address only. A new certificate takes effect when the server "
        "restarts.\n\n"
        "Log: one line per call on standard error (UTC time, incident id, operator, module, method, duration, "
        "outcome); an internal fault adds a line with its details under the incident id the caller was given. "
        "Argument values, passwords and tokens are never written.\n");
    return text;
}

ServerSettings ServerSettings::from(const settings::SettingsTable &table)
{
    ServerSettings s;
    const QString listen = table.value("server/listen");
    const int colon = listen.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    s.listenPort = colon > 0 ? listen.mid(colon + 1).toInt(&ok) : -1;
    if (!ok || s.listenPort < 0 || s.listenPort > 65535)
        throw std::runtime_error(QStringLiteral("O endereço de escuta \"%1\" (%2) deve ter a forma HOST:PORTA, "
                                                "com a porta de 0 a 65535.")
                                     .arg(listen, table.origin("server/listen"))
                                     .toStdString());
    s.listenHost = listen.left(colon);
    s.database.sqliteFile = table.value("database/file");
    s.database.postgresUrl = table.value("database/postgres");
    s.database.postgresPassword = table.value("database/password");
    s.security.certificateFile = table.value("tls/certificate");
    s.security.keyFile = table.value("tls/key");
    s.security.insecure = table.flag("server/insecure");
    s.callDelayMs = table.number("demo/callDelay", 0, 60000);
    return s;
}

void ServerSettings::requireChannel() const
{
    if (security.insecure || (!security.certificateFile.isEmpty() && !security.keyFile.isEmpty()))
        return;
    throw std::runtime_error("Informe o certificado TLS do servidor e a sua chave (--tls-cert ARQUIVO --tls-key "
                             "ARQUIVO, ou [tls] certificate e key), ou --insecure para texto sem criptografia num "
                             "endereço local.");
}

} // namespace appserver
