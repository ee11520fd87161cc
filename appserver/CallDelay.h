#pragma once

#include "platform/rpc/ServerModules.h"

#include <functional>

namespace appserver {

// The sessions of the server, with every call of a session held for a set time before it runs:
// a demo setting that lets a person see how the screens wait for a slow server. Logging in is
// not held.
class DelayedSessions : public rpc::Authenticator {
public:
    using Sleep = std::function<void(int milliseconds)>;
    DelayedSessions(rpc::Authenticator &sessions, int milliseconds, Sleep sleep = defaultSleep);

    std::optional<std::pair<QString, rpc::Session>> login(const QString &operatorCode, const QString &password,
                                                          const QString &peer) override;
    std::optional<rpc::Session> resume(const QString &token) override;
    void logout(const QString &token) override;

private:
    static void defaultSleep(int milliseconds);

    rpc::Authenticator &sessions_;
    int milliseconds_;
    Sleep sleep_;
};

} // namespace appserver
