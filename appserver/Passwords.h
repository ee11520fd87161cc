#pragma once

#include <QString>

namespace appserver {

// Salted Argon2id password hashes (libsodium's string form, which carries salt and cost).
QString hashPassword(const QString &password);
bool verifyPassword(const QString &hash, const QString &password);
// True when a stored hash was made at another cost (or is not a hash of ours): a login that
// verified it stores a new one.
bool needsNewHash(const QString &hash);

// A new session token (256 random bits, hex) and the hash under which it is stored.
QString newToken();
QString tokenHash(const QString &token);

} // namespace appserver
