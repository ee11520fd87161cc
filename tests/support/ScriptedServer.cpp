#include "ScriptedServer.h"

#include "AprovCardMatrContract.h"

class ScriptedServer::AnyToken : public rpc::Authenticator {
public:
    std::optional<std::pair<QString, rpc::Session>> login(const QString &code, const QString &,
                                                          const QString &) override
    {
        return std::make_pair(QString(64, 'a'), rpc::Session{code, code});
    }
    std::optional<rpc::Session> resume(const QString &) override
    {
        return rpc::Session{"MATRIZ", "Operador da Matriz"};
    }
    void logout(const QString &) override {}
};

ScriptedServer::ScriptedServer(const contracts::ModuleContract &module) : auth_(std::make_unique<AnyToken>())
{
    for (contracts::MethodContract method : module.methods) {
        method.enveloped = false; // the script answers the whole reply
        const QString name = method.name;
        modules_.add(method, [this, name](const rpc::Session &, QVector<QVariant> &args) {
            {
                QMutexLocker lock(&mutex_);
                calls_.append({name, args});
            }
            return answer ? answer(name, args) : QVariant();
        });
    }
    server_ = std::make_unique<rpc::RpcServer>(modules_, *auth_);
    port_ = server_->start("127.0.0.1", 0, rpc::ServerSecurity::plainText());
}

ScriptedServer::ScriptedServer() : ScriptedServer(contracts::aprovCardMatr::module()) {}

ScriptedServer::~ScriptedServer()
{
    server_->shutdown();
}

QList<ScriptedServer::Call> ScriptedServer::calls() const
{
    QMutexLocker lock(&mutex_);
    return calls_;
}
