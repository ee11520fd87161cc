/*
 * Tests the settings against the real world before the server relies on them. One path probes the
 * database, either through file permissions or with a real PostgreSQL login; the other tests the
 * channel's rules and then the TLS files through OpenSSL. Failures, thrown or returned, end as
 * sentences in a list, so callers see no exception for an ordinary misconfiguration. Checks that
 * need an earlier one to hold come after it and are skipped when it fails, so one fault is not
 * reported twice.
 */
#include "appserver/ConfigCheck.h"

#include "appserver/StatementRun.h"
#include "platform/rpc/ChannelSecurity.h"
#include "platform/settings/FileProblems.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>
#include <memory>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace appserver {

namespace {

QStringList sqliteProblems(const QString &file)
{
    const QFileInfo info(file);
    // Tested first because a writable folder would pass the file test below. A path that does not
    // exist yet passes both and is judged by its folder alone.
    if (info.isDir())
        return {QStringLiteral("O banco de dados SQLite %1 é uma pasta, não um arquivo.").arg(file)};
    if (info.exists() && !info.isWritable())
        return {QStringLiteral("O banco de dados SQLite %1 não pode ser alterado: o usuário deste programa não tem "
                               "permissão de gravação nele.")
                    .arg(file)};
    // The write-ahead log and its index are made beside the file, so the folder takes new files
    // also when the database is already there.
    const QString why = settings::whyFolderUnwritable(info.absolutePath());
    if (!why.isEmpty())
        return {QStringLiteral("O banco de dados SQLite %1 não pode ser criado nem alterado: %2.").arg(file, why)};
    return {};
}

// The server's reason for a refused connection, from libpq's text, in the product's words.
QString refusal(const QString &driverText)
{
    // Matches libpq's English wording; a text that matches nothing falls to the general hint at
    // the end.
    if (driverText.contains(QLatin1String("password authentication failed")))
        return QStringLiteral("a senha não confere (APPSERVER_POSTGRES_PASSWORD)");
    if (driverText.contains(QLatin1String("no password supplied")))
        return QStringLiteral("o servidor exige uma senha (APPSERVER_POSTGRES_PASSWORD)");
    if (driverText.contains(QLatin1String("role ")) && driverText.contains(QLatin1String("does not exist")))
        return QStringLiteral("o usuário não existe");
    if (driverText.contains(QLatin1String("database ")) && driverText.contains(QLatin1String("does not exist")))
        return QStringLiteral("o banco não existe");
    if (driverText.contains(QLatin1String("pg_hba.conf")))
        return QStringLiteral("o pg_hba.conf do servidor não admite esta conexão");
    return QStringLiteral("verifique o usuário, a senha (APPSERVER_POSTGRES_PASSWORD) e o banco");
}

// Logs in for real, since only the server can tell whether the user, password and database are
// right.
QStringList postgresProblems(const DatabaseConfig &config)
{
    const QUrl url(config.postgresUrl);
    // The path keeps its leading slash: "/" has size 1 and names no database, while "/app" passes
    // and mid(1) gives "app".
    if (!url.isValid() || url.host().isEmpty() || url.path().size() < 2)
        return {QStringLiteral("A URL do PostgreSQL deve ter a forma postgresql://USUÁRIO@HOST:PORTA/BANCO.")};
    const QString server = QStringLiteral("%1:%2").arg(url.host()).arg(url.port(5432));
    try {
        // The probe has an id of its own, so its connection is separate from that of any other
        // Database and is closed when the probe goes out of scope. Database::connection throws
        // with the driver's text when opening fails, which the handler below sorts.
        const Database probe(config);
        StatementRun(probe, QStringLiteral("SELECT 1")).next();
        return {};
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        // A server that answered says FATAL; one that did not answer leaves libpq's own words.
        if (text.contains(QLatin1String("FATAL")) || text.contains(QLatin1String("no password supplied")))
            return {QStringLiteral("O PostgreSQL em %1 recusou a conexão do usuário %2 ao banco %3: %4.")
                        .arg(server, url.userName(), url.path().mid(1), refusal(text))};
        return {QStringLiteral("O PostgreSQL em %1 não responde: verifique o endereço da URL (--postgres ou "
                               "APPSERVER_POSTGRES_URL) e se o servidor do banco está no ar e aceita conexões TCP.")
                    .arg(server)};
    }
}

// One deleter for the three OpenSSL types, chosen by overload, so a unique_ptr frees each with its
// own function.
struct OpenSslFree {
    void operator()(X509 *x) const { X509_free(x); }
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
    void operator()(BIO *b) const { BIO_free(b); }
};

// Never asks for a pass phrase on the terminal: the service has nobody to type one.
int noPassphrase(char *, int, int, void *)
{
    // A negative length makes OpenSSL give up the read, so a key under a pass phrase comes back
    // null and is reported as not being a PEM key without one.
    return -1;
}

// Takes the PEM_read_bio function that fits T. Null means that the file did not open or held no
// such object; the caller owns what is returned.
template <typename T>
std::unique_ptr<T, OpenSslFree> readPem(const QString &file, T *(*read)(BIO *, T **, pem_password_cb *, void *))
{
    const QByteArray name = QFile::encodeName(file);
    std::unique_ptr<BIO, OpenSslFree> bio(BIO_new_file(name.constData(), "r"));
    if (!bio)
        return nullptr;
    return std::unique_ptr<T, OpenSslFree>(read(bio.get(), nullptr, noPassphrase, nullptr));
}

QDateTime dateOf(const ASN1_TIME *time)
{
    tm t{};
    // A tm counts years from 1900 and months from 0: tm_year 126 with tm_mon 0 is January 2026.
    // Seconds are dropped, and a time that cannot be converted gives a null date.
    if (ASN1_TIME_to_tm(time, &t) != 1)
        return {};
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min), Qt::UTC);
}

// Expects an IPv6 address without brackets: "::" is recognised, "[::]" is not.
bool listensEverywhere(const QString &host)
{
    const QHostAddress address(host);
    return host.isEmpty() || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6;
}

bool names(X509 *certificate, const QString &host)
{
    const QByteArray h = host.toUtf8();
    if (!QHostAddress(host).isNull())
        return X509_check_ip_asc(certificate, h.constData(), 0) == 1;
    return X509_check_host(certificate, h.constData(), size_t(h.size()), 0, nullptr) == 1;
}

// Works in three stages: both files readable, both parsed, then their contents compared. A stage
// reports all it finds, but the next runs only if it found nothing, because the last one
// dereferences both objects.
QStringList certificateProblems(const ServerSettings &settings)
{
    const QString &certFile = settings.security.certificateFile;
    const QString &keyFile = settings.security.keyFile;
    QStringList problems;
    // Before "::" the compiler looks up only namespaces, types and templates, so settings:: is the
    // namespace here although the parameter has the same name.
    if (const QString why = settings::whyUnreadable(certFile); !why.isEmpty())
        problems << QStringLiteral("O certificado TLS %1 não pode ser lido: %2.").arg(certFile, why);
    if (const QString why = settings::whyUnreadable(keyFile); !why.isEmpty())
        problems << QStringLiteral("A chave TLS %1 não pode ser lida: %2.").arg(keyFile, why);
    if (!problems.isEmpty())
        return problems;

    const auto certificate = readPem<X509>(certFile, PEM_read_bio_X509);
    const auto key = readPem<EVP_PKEY>(keyFile, PEM_read_bio_PrivateKey);
    if (!certificate)
        problems << QStringLiteral("O certificado TLS %1 não é um certificado no formato PEM.").arg(certFile);
    if (!key)
        problems << QStringLiteral("A chave TLS %1 não é uma chave privada no formato PEM sem senha.").arg(keyFile);
    if (!problems.isEmpty())
        return problems;

    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        problems << QStringLiteral("A chave TLS %1 não é a do certificado %2: dê a chave feita com ele.")
                        .arg(keyFile, certFile);
    // X509_cmp_current_time is negative for a time already past and positive for one still to
    // come; hence the opposite signs in the two date checks.
    if (X509_cmp_current_time(X509_get0_notAfter(certificate.get())) < 0)
        problems << QStringLiteral("O certificado TLS %1 venceu em %2 (UTC): faça ou peça um novo.")
                        .arg(certFile, dateOf(X509_get0_notAfter(certificate.get())).toString(Qt::ISODate));
    if (X509_cmp_current_time(X509_get0_notBefore(certificate.get())) > 0)
        problems << QStringLiteral("O certificado TLS %1 só vale a partir de %2 (UTC): confira o relógio desta "
                                   "máquina.")
                        .arg(certFile, dateOf(X509_get0_notBefore(certificate.get())).toString(Qt::ISODate));
    // An IPv6 listen address may come in brackets, which neither QHostAddress nor the certificate
    // uses: "[::1]" becomes "::1".
    QString host = settings.listenHost;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // An address for every interface is not one that clients dial, so there is no name to compare
    // with the certificate.
    if (!listensEverywhere(host) && !names(certificate.get(), host))
        problems << QStringLiteral("O certificado TLS %1 não vale para o endereço de escuta %2: os clientes que o "
                                   "discam recusariam o servidor. Faça um para ele (make-tls-cert PASTA %2).")
                        .arg(certFile, host);
    return problems;
}

} // namespace

// A PostgreSQL URL wins: when one is set, the SQLite file is not looked at.
QStringList databaseProblems(const DatabaseConfig &config)
{
    return config.isPostgres() ? postgresProblems(config) : sqliteProblems(config.sqliteFile);
}

QStringList channelProblems(const ServerSettings &settings)
{
    try {
        // Reports its refusal by throwing. It goes first, so the certificate files are examined
        // only for a channel it accepts.
        settings.requireChannel();
    } catch (const std::exception &e) {
        return {QString::fromUtf8(e.what())};
    }
    if (!settings.security.insecure)
        return certificateProblems(settings);
    if (!rpc::isLoopbackHost(settings.listenHost))
        return {QStringLiteral("Sem TLS (--insecure) o servidor só escuta num endereço local, não em %1.")
                    .arg(settings.listenHost)};
    return {};
}

} // namespace appserver
