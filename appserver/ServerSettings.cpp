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
    });
}

QString defaultConfigFile()
{
    return QDir(settings::systemConfigDir()).filePath(QStringLiteral("appserver.ini"));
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
