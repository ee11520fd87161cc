#pragma once

#include "MethodContract.h"
#include "RpcServer.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <functional>

// An application server that publishes every method of one module's contract and answers as the
// test says: every call is recorded with its method and argument values; `answer` gives the
// whole reply (the envelope too, so that a test can script a malformed one) and may rewrite
// in-out arguments. Calls of another shape than the contract's are refused by the server. Any
// token is accepted and the session's operator is "MATRIZ".
class ScriptedServer {
public:
    struct Call {
        QString method;
        QVector<QVariant> arguments;
    };

    explicit ScriptedServer(const contracts::ModuleContract &module);
    // The module "QMV31500.rdmAprovCardMatr".
    ScriptedServer();
    ~ScriptedServer();

    int port() const { return port_; }

    std::function<QVariant(const QString &method, QVector<QVariant> &arguments)> answer;
    QList<Call> calls() const;

private:
    class AnyToken;
    std::unique_ptr<AnyToken> auth_;
    rpc::ModuleRegistry modules_;
    std::unique_ptr<rpc::RpcServer> server_;
    int port_ = 0;
    mutable QMutex mutex_;
    QList<Call> calls_;
};
