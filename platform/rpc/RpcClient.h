#pragma once

#include "CallArgument.h"
#include "ChannelSecurity.h"
#include "ServerAddresses.h"

#include <QString>
#include <memory>

namespace rpc {

// A channel to the application server at host:port, protected as `security` says (the
// constructor throws WireError for a CA file it cannot read, or for plain text to a host that is
// not local). Calls are blocking and may run on any thread; each raises WireError with a text
// that says what happened and where (not reachable, not trusted, no answer in time, refused,
// too large).
//
// Given the addresses of several instances (`failover`), a call that cannot reach its instance
// (UnreachableError: not a refusal) is sent once more, to the next address of the list, and the
// client stays there; what a call sends is safe to send twice (docs/wire.md).
class RpcClient {
public:
    RpcClient(const QString &host, int port, const ClientSecurity &security, int timeoutMs = 60000);
    // Dials `first`, which should be one of `failover`'s addresses (a call moves from an address
    // the list does not hold to none).
    RpcClient(const ServerAddress &first, std::shared_ptr<ServerAddresses> failover, const ClientSecurity &security,
              int timeoutMs = 60000);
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

    // The address of the instance the next call goes to.
    QString address() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace rpc
