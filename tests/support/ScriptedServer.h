#pragma once

#include "RpcServer.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <functional>

// An application server whose module answers as the test says: every call is recorded with its
// method, argument kinds and values; `answer` gives the reply (the raw reply, envelope included)
// and may rewrite in-out arguments. Any token is accepted and the session's operator is "MATRIZ".
class ScriptedServer {
public:
    struct Call {
        QString method;
        QList<rpc::wire::ArgumentKind> kinds;
        QVector<QVariant> arguments;
    };

    explicit ScriptedServer(const QString &module = "QMV31500.rdmAprovCardMatr");
    ~ScriptedServer();

    int port() const { return port_; }
    // Declares a method with its argument kinds; calls of other shapes are refused by the server.
    void method(const QString &name, const QVector<rpc::wire::ArgumentKind> &signature);

    std::function<QVariant(const QString &method, QVector<QVariant> &arguments)> answer;
    QList<Call> calls() const;

private:
    class AnyToken;
    std::unique_ptr<AnyToken> auth_;
    rpc::ModuleRegistry modules_;
    std::unique_ptr<rpc::RpcServer> server_;
    QString module_;
    int port_ = 0;
    mutable QMutex mutex_;
    QList<Call> calls_;
};
