#include "ScriptedServer.h"

class ScriptedServer::AnyToken : public rpc::Authenticator {
public:
    std::optional<std::pair<QString, rpc::Session>> login(const QString &code, const QString &) override
    {
        return std::make_pair(QString(64, 'a'), rpc::Session{code, code});
    }
    std::optional<rpc::Session> resume(const QString &) override
    {
        return rpc::Session{"MATRIZ", "Operador da Matriz"};
    }
};

ScriptedServer::ScriptedServer(const QString &module) : auth_(std::make_unique<AnyToken>()), module_(module)
{
    // The module exists before its first method is declared.
    modules_.add(module_, "__ping", {{}, true, [](const rpc::Session &, QVector<QVariant> &) { return QVariant(); }});
    server_ = std::make_unique<rpc::RpcServer>(modules_, *auth_);
    port_ = server_->start("127.0.0.1", 0);
}

ScriptedServer::~ScriptedServer()
{
    server_->shutdown();
}

void ScriptedServer::method(const QString &name, const QVector<rpc::wire::ArgumentKind> &signature)
{
    modules_.add(
        module_, name,
        {signature, false, [this, name, signature](const rpc::Session &, QVector<QVariant> &args) {
             {
                 QMutexLocker lock(&mutex_);
                 calls_.append({name, QList<rpc::wire::ArgumentKind>(signature.begin(), signature.end()), args});
             }
             return answer ? answer(name, args) : QVariant();
         }});
}

QList<ScriptedServer::Call> ScriptedServer::calls() const
{
    QMutexLocker lock(&mutex_);
    return calls_;
}
