#pragma once

#include "ServerModules.h"

#include <QString>
#include <memory>

namespace rpc {

// The gRPC service over a module registry: logs operators in, checks the session token of every
// other call, the module, the method and its argument kinds, then runs the method. Methods run on
// gRPC's worker threads, several at a time.
class RpcServer {
public:
    RpcServer(ModuleRegistry &modules, Authenticator &authenticator);
    ~RpcServer();

    // Listens on host:port (port 0 picks a free one); returns the bound port. Throws WireError
    // when the address cannot be bound.
    int start(const QString &host, int port);
    void wait();
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace rpc
