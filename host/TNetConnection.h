#pragma once

#include "platform/rpc/MethodContract.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace rpc {
class RpcClient;
}

namespace host {

// A positional argument of a late-bound call. An in-out text is the caller's own variable: what
// the server leaves in it is written back when the reply arrives.
struct NetArg {
    contracts::ArgKind kind;
    QVariant value;
    QString *target = nullptr;

    static NetArg text(const QString &v) { return {contracts::ArgKind::Text, v, nullptr}; }
    static NetArg inOut(QString &v) { return {contracts::ArgKind::TextInOut, v, &v}; }
    static NetArg date(const QDateTime &v) { return {contracts::ArgKind::Date, v, nullptr}; }
    static NetArg variant(const QVariant &v) { return {contracts::ArgKind::Variant, v, nullptr}; }
};

// A connection to one module of the application server. Connecting runs BeforeConnect (which
// sets Host and Port), opens the channel, checks that the module ServerName exists and presents
// the session's token. When Host:Port is one of the host's serverAddresses(), a call that cannot
// reach that instance goes once to the next one, and the connection stays there. Calls are synchronous for the caller:
// the call runs on a worker thread while the user-interface thread paints (the wait animation keeps turning) and takes
// no input. Every failure raises HostError with a text that says what happened and where. The screens call through
// their module's typed client (contracts/), never Call itself.
class TNetConnection {
public:
    TNetConnection();
    ~TNetConnection();

    QString ServerName;
    QString Host;
    int Port = 0;
    std::function<void(TNetConnection &)> BeforeConnect;
    int TimeoutMs = 120000;

    bool Connected() const { return client_ != nullptr; }
    void setConnected(bool on);

    // Runs `method` of this connection's module with `arguments`, which must match the method's
    // contract in count and kinds (ContractError otherwise, before anything is sent). The raw
    // reply; in-out arguments take the server's values.
    QVariant Call(const contracts::MethodContract &method, const QVector<NetArg> &arguments);

private:
    std::shared_ptr<rpc::RpcClient> client_;
};

} // namespace host
