#pragma once

#include "appserver/Database.h"
#include "appserver/LoginThrottle.h"
#include "platform/rpc/ServerModules.h"

namespace appserver {

// Operators log in with their password; a session lives in the database (so that every server
// instance on the same database knows it) under the hash of its token, for 12 hours or until its
// logout. An unknown operator costs the same time as a wrong password; repeated failures are
// slowed down and then refused by the throttle, a known operator's refusal stored in his row
// (OPERADOR.DTBLOQUEIO). A disabled operator (IDATIVO 'N') neither logs in nor resumes a session.
class SessionStore : public rpc::Authenticator {
public:
    explicit SessionStore(const Database &db) : db_(db) {}

    std::optional<std::pair<QString, rpc::Session>> login(const QString &operatorCode, const QString &password,
                                                          const QString &peer) override;
    std::optional<rpc::Session> resume(const QString &token) override;
    void logout(const QString &token) override;

    LoginThrottle throttle;

private:
    const Database &db_;
};

} // namespace appserver
