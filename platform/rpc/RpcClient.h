#pragma once

#include "CallArgument.h"

#include <QString>
#include <memory>

namespace rpc {

// A channel to the application server at host:port. Calls are blocking and may run on any
// thread; each raises WireError with a text that says what happened and where (not reachable,
// no answer in time, refused, too large).
class RpcClient {
public:
    RpcClient(const QString &host, int port, int timeoutMs = 60000);
    ~RpcClient();

    struct Login {
        QString token;
        QString operatorName;
    };
    Login login(const QString &operatorCode, const QString &password);
    void openModule(const QString &token, const QString &module);
    CallResult call(const QString &token, const QString &module, const QString &method,
                    const QVector<CallArgument> &arguments);

    QString address() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace rpc
