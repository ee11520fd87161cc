#pragma once

#include "platform/rpc/CallLog.h"
#include "platform/rpc/ChannelSecurity.h"
#include "platform/rpc/ServerModules.h"

#include <QString>
#include <memory>

namespace rpc {

// The gRPC service over a module registry: logs operators in and out, checks the session token of
// every other call, the module, the method and its argument kinds, then runs the method. Methods
// run on gRPC's worker threads, several at a time. Every call leaves one line on the log; an
// unexpected fault reaches the caller as a generic text with an incident id, its details only the
// log.
class RpcServer {
public:
    RpcServer(ModuleRegistry &modules, Authenticator &authenticator);
    ~RpcServer();

    // Listens on host:port (port 0 picks a free one) with TLS, or in plain text on a loopback
    // address when `security` says insecure; returns the bound port. Throws WireError when the
    // address cannot be bound, a certificate or key cannot be read, or plain text is asked for on
    // an address that is not local.
    // The standard health service (grpc.health.v1.Health) answers beside it, NOT_SERVING until
    // setServing(true).
    int start(const QString &host, int port, const ServerSecurity &security);
    // What the health service answers, for the whole server and every service it offers.
    void setServing(bool serving);
    CallLog &log();
    void wait();
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace rpc
