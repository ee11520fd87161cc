#pragma once

#include "platform/rpc/MethodContract.h"
#include "platform/rpc/RpcServer.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <functional>
#include <memory>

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
    // Several modules on one port, as the real server publishes them (method names are unique
    // across the modules a test scripts together).
    explicit ScriptedServer(const QVector<const contracts::ModuleContract *> &modules);
    // The module "QMV31500.rdmAprovCardMatr".
    ScriptedServer();
    // What the approval screen reaches: "QMV31500.rdmAprovCardMatr" and "HZT64218.rdmCustProd"
    // on one port, as the real server, with the start-up scripted by defaultStartUp.
    static std::unique_ptr<ScriptedServer> forScreens();
    static QVector<const contracts::ModuleContract *> screenModules();
    ~ScriptedServer();

    int port() const { return port_; }

    using Answer = std::function<QVariant(const QString &method, QVector<QVariant> &arguments)>;
    Answer answer;
    QList<Call> calls() const;
    // How many requests presented the session's token: every connection opened and every call.
    int tokenChecks() const;

    // When set, the approval screen's start-up calls (verificaAcessoOper, getParametros,
    // getTiposCusto) are answered by `startUp` and recorded apart, so that a test of a later step
    // sees its own calls only. defaultStartUp: no access, the branch's cost type "01" and two cost
    // types.
    Answer startUp;
    QList<Call> startUpCalls() const;
    static QVariant defaultStartUp(const QString &method, QVector<QVariant> &arguments);

private:
    class AnyToken;
    std::unique_ptr<AnyToken> auth_;
    rpc::ModuleRegistry modules_;
    std::unique_ptr<rpc::RpcServer> server_;
    int port_ = 0;
    mutable QMutex mutex_;
    QList<Call> calls_;
    QList<Call> startUpCalls_;
};
