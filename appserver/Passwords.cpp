#include "appserver/Passwords.h"

#include <sodium.h>
#include <stdexcept>

namespace appserver {

static void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("A biblioteca libsodium não pôde ser iniciada.");
}

// The cost of a new hash: Argon2id with 19 MiB and two passes, the usual minimum for a login
// (about 30 ms here). Each login costs that much memory while it is checked, so the server stays
// within bounds under many logins at once, and a branch office's operator does not wait for it at
// the end of a slow link. The stored string carries its own cost, so a hash made at another cost
// still verifies, and is made again at this one on its next login.
constexpr unsigned long long HashPasses = 2;
constexpr size_t HashMemoryBytes = 19 * 1024 * 1024;

QString hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, pw.constData(), pw.size(), HashPasses, HashMemoryBytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("Falta memória para calcular o hash de uma senha.");
    return QString::fromLatin1(out);
}

bool needsNewHash(const QString &hash)
{
    ensureSodium();
    return crypto_pwhash_str_needs_rehash(hash.toLatin1().constData(), HashPasses, HashMemoryBytes) != 0;
}

bool verifyPassword(const QString &hash, const QString &password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), pw.size()) == 0;
}

QString newToken()
{
    ensureSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

QString tokenHash(const QString &token)
{
    ensureSodium();
    const QByteArray t = token.toLatin1();
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(t.constData()), t.size(), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

} // namespace appserver
