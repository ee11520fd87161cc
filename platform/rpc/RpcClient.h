#pragma once

#include "CallArgument.h"
#include "ChannelSecurity.h"

#include <QString>
#include <memory>

namespace rpc {

// A channel to the application server at host:port, protected as `security` says (the
// constructor throws WireError for a CA file it cannot read, or for plain text to a host that is
// not local). Calls are blocking and may run on any thread; each raises WireError with a text
// that says what happened and where (not reachable, not trusted, no answer in time, refused,
// too large).
class RpcClient {
public:
    RpcClient(const QString &host, int port, const ClientSecurity &security, int timeoutMs = 60000);
    ~RpcClient();

    struct Login {
        QString token;
        QString operatorName;
    };
    Login login(const QString &operatorCode, const QString &password);
    // Revokes the session of the token on the server.
    void logout(const QString &token);
    void openModule(const QString &token, const QString &module);
    CallResult call(const QString &token, const QString &module, const QString &method,
                    const QVector<CallArgument> &arguments);

    QString address() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace rpc
