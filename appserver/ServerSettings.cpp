/*
 * Declares the server's settings in one table, prints that table as help and turns its values into
 * a ServerSettings. The help is built by walking the table, so a new row shows up there by itself,
 * while ServerSettings::from looks values up by their file keys: a key renamed in the table must
 * be renamed there too. from() checks the form of the listen address, but does not call
 * requireChannel(), which a caller runs separately when it needs a certificate or plain text to be
 * settled.
 */
#include "appserver/ServerSettings.h"

#include <QCommandLineOption>
#include <QDir>
#include <stdexcept>

namespace appserver {

using settings::Display;

settings::SettingsTable serverSettingsTable()
{
    // A row gives the file key, the option, the name of the option's value, the description and
    // the default, then the environment variable and the way the value is displayed where the row
    // has them. An empty option, as in database/password, keeps the setting off the command line's
    // option list; an empty value name, as in server/insecure, marks a switch.
    return settings::SettingsTable({
        {"server/listen", "listen", "host:porta", "Endereço de escuta.", "127.0.0.1:50051"},
        {"database/file", "database", "arquivo", "Arquivo do banco de dados SQLite.", "appserver.sqlite"},
        {"database/postgres", "postgres", "url", "URL do PostgreSQL, usado no lugar do SQLite.", "",
         "APPSERVER_POSTGRES_URL", Display::UrlWithoutPassword},
        {"database/password", "", "", "Senha do PostgreSQL.", "", "APPSERVER_POSTGRES_PASSWORD", Display::Secret},
        {"tls/certificate", "tls-cert", "arquivo", "Cadeia de certificados TLS do servidor (PEM).", "",
         "APPSERVER_TLS_CERT"},
        {"tls/key", "tls-key", "arquivo", "Chave privada do certificado TLS (PEM, legível só pelo servidor).", "",
         "APPSERVER_TLS_KEY"},
        {"server/insecure", "insecure", "", "Texto sem criptografia, sem TLS; só num endereço local.", "false"},
        {"demo/callDelay", "call-delay", "ms",
         "Segura cada chamada de uma sessão por tantos milissegundos antes de executá-la, para mostrar como as "
         "telas esperam um servidor lento (só demonstrações; 0, o padrão, não segura nenhuma).",
         "0"},
    });
}

QString defaultConfigFile()
{
    return QDir(settings::systemConfigDir()).filePath(QStringLiteral("appserver.ini"));
}

static QString optionLine(const QString &name, const QString &valueName, const QString &description)
{
    // A switch is shown by its name alone; an option with a value shows it in capitals, so
    // "call-delay" with "ms" becomes "--call-delay MS".
    const QString option = valueName.isEmpty() ? "--" + name : QStringLiteral("--%1 %2").arg(name, valueName.toUpper());
    // Padding to 26 characters lines up the descriptions: the 15 of "--call-delay MS" get 11
    // spaces. A longer option is not cut, it only pushes its own description to the right.
    return QStringLiteral("  %1  %2\n").arg(option.leftJustified(26), description);
}

QString serverHelpText(const settings::SettingsTable &table, const QList<QCommandLineOption> &options)
{
    QString text =
        QStringLiteral(
            "Uso: appserver [OPÇÕES]\n\n"
            "Servidor de aplicação das telas de aprovação de cardápios.\n\n"
            "As configurações vêm do arquivo de configuração (--config ARQUIVO; sem ele, %1), depois do ambiente, "
            "depois da linha de comando, cada uma valendo sobre a anterior. --check-config mostra de onde veio cada "
            "valor e confere o certificado, a chave e o banco de dados, sem iniciar o servidor; a partida faz as "
            "mesmas verificações antes de criar ou migrar o banco.\n\n"
            "Opções:\n")
            .arg(defaultConfigFile());
    // Settings without an option are skipped here and appear only in the second list below.
    for (const settings::Setting &s : table.settings())
        if (!s.option.isEmpty())
            text += optionLine(s.option, s.valueName, s.description);
    // The last of an option's names is the one shown, so an option declared with the names "h" and
    // "help" would be listed as --help.
    for (const QCommandLineOption &o : options)
        text += optionLine(o.names().constLast(), o.valueName(), o.description());
    text += QStringLiteral("\nConfigurações (chave do arquivo, opção, variável de ambiente):\n");
    // This pass leaves no setting out: a "-" stands where one has no option or no environment
    // variable. All four texts go in through one arg() call, so a percent sign in a description
    // cannot shift the others.
    for (const settings::Setting &s : table.settings())
        text += QStringLiteral("  %1  %2  %3  %4\n")
                    .arg(s.name, s.option.isEmpty() ? QStringLiteral("-") : "--" + s.option,
                         s.environment.isEmpty() ? QStringLiteral("-") : s.environment, s.description);
    text += QStringLiteral(
        "\nTLS: o servidor apresenta a cadeia de certificados de --tls-cert com a chave privada de --tls-key "
        "(arquivos PEM; a chave legível só pelo usuário do servidor). O certificado deve valer hoje e nomear o "
        "endereço de escuta (a não ser que ele seja 0.0.0.0 ou ::). Os clientes confiam nele por um arquivo de "
        "CA: a autoridade que assinou o certificado, ou o próprio certificado quando autoassinado. "
        "scripts/make-tls-cert PASTA [ENDEREÇO|NOME] faz um autoassinado para um endereço IP ou um nome DNS "
        "(127.0.0.1 sem ele). Sem TLS o servidor exige --insecure e só escuta num endereço local. Um certificado "
        "novo vale quando o servidor reinicia.\n\n"
        "Log: uma linha por chamada na saída de erros (hora UTC, código da ocorrência, operador, módulo, método, "
        "duração, resultado), com o prefixo de prioridade do journald: <6> chamada atendida, <4> recusada, <3> "
        "erro interno, que acrescenta uma linha com os detalhes sob o código da ocorrência dado a quem chamou "
        "(journalctl -p err mostra só os erros). Valores de argumentos, senhas e tokens nunca são gravados.\n\n"
        "Saúde: o serviço padrão de verificação de saúde do gRPC (grpc.health.v1.Health) responde SERVING enquanto "
        "o banco de dados responde e NOT_SERVING quando não, para um balanceador de carga.\n");
    return text;
}

ServerSettings ServerSettings::from(const settings::SettingsTable &table)
{
    ServerSettings s;
    const QString listen = table.value("server/listen");
    // The last colon parts host from port, because an IPv6 host has colons of its own: "::1:50051"
    // splits at index 3 into "::1" and 50051.
    const int colon = listen.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // A text with no colon gives -1 and one with an empty host gives 0; both skip toInt, so ok
    // stays false and the check below refuses them.
    s.listenPort = colon > 0 ? listen.mid(colon + 1).toInt(&ok) : -1;
    if (!ok || s.listenPort < 0 || s.listenPort > 65535)
        throw std::runtime_error(QStringLiteral("O endereço de escuta \"%1\" (%2) deve ter a forma HOST:PORTA, "
                                                "com a porta de 0 a 65535.")
                                     .arg(listen, table.origin("server/listen"))
                                     .toStdString());
    // Brackets around an IPv6 host are kept: "[::1]:50051" gives the host "[::1]".
    s.listenHost = listen.left(colon);
    s.database.sqliteFile = table.value("database/file");
    s.database.postgresUrl = table.value("database/postgres");
    s.database.postgresPassword = table.value("database/password");
    s.security.certificateFile = table.value("tls/certificate");
    s.security.keyFile = table.value("tls/key");
    s.security.insecure = table.flag("server/insecure");
    // The limits passed are 0 and 60000 milliseconds, so the longest delay is one minute.
    s.callDelayMs = table.number("demo/callDelay", 0, 60000);
    return s;
}

void ServerSettings::requireChannel() const
{
    // A certificate without its key, or a key without its certificate, is not enough. Only the
    // presence of the names is tested: the files are not opened here, and neither is the listen
    // address compared with the insecure flag.
    if (security.insecure || (!security.certificateFile.isEmpty() && !security.keyFile.isEmpty()))
        return;
    throw std::runtime_error("Informe o certificado TLS do servidor e a sua chave (--tls-cert ARQUIVO --tls-key "
                             "ARQUIVO, ou [tls] certificate e key), ou --insecure para texto sem criptografia num "
                             "endereço local.");
}

} // namespace appserver
