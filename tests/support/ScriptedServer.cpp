/*
 * Runs an RPC server whose methods come from the module contracts and whose replies come from the
 * test's functions. The constructor registers one handler per contract method, then starts the
 * server on a loopback port the system picks. Each call is recorded under the mutex and then
 * passed to a script, either `answer` or, for the start-up methods once `startUp` is set, that
 * one. The test sets the scripts after construction, and the handlers look them up at each call.
 */
#include "tests/support/ScriptedServer.h"

#include "contracts/AprovCardMatrContract.h"
#include "contracts/CustProdContract.h"
#include "platform/dataset/DataPacket.h"

#include <QSet>
#include <atomic>

// The calls that go to startUp and its own list; without a startUp script they are treated like
// any other call.
static const QSet<QString> startUpMethods = {"verificaAcessoOper", "getParametros", "getTiposCusto"};

// Accepts whatever it is given: login makes a session from the operator's code with a fixed token
// of 64 letters, and resume ignores the token's value.
class ScriptedServer::AnyToken : public rpc::Authenticator {
public:
    std::optional<std::pair<QString, rpc::Session>> login(const QString &code, const QString &,
                                                          const QString &) override
    {
        return std::make_pair(QString(64, 'a'), rpc::Session{code, code});
    }
    std::optional<rpc::Session> resume(const QString &) override
    {
        // Counted in resume alone, so a login does not add to tokenChecks().
        ++checks;
        return rpc::Session{"MATRIZ", "Operador da Matriz"};
    }
    void logout(const QString &) override {}

    std::atomic<int> checks = 0;
};

ScriptedServer::ScriptedServer(const contracts::ModuleContract &module) : ScriptedServer(QVector{&module}) {}

ScriptedServer::ScriptedServer(const QVector<const contracts::ModuleContract *> &modules)
    : auth_(std::make_unique<AnyToken>())
{
    // The contract is copied for each method because its envelope flag is changed below, which
    // must not touch the shared module.
    for (const contracts::ModuleContract *module : modules)
        for (contracts::MethodContract method : module->methods) {
            method.enveloped = false; // the script answers the whole reply
            const QString name = method.name;
            modules_.add(method, [this, name](const rpc::Session &, rpc::MethodArguments &arguments) {
                QVector<QVariant> &args = arguments.values();
                const bool startUpMethod = startUp && startUpMethods.contains(name);
                {
                    // The lock covers the recording alone and ends before the script runs, so a
                    // script may itself ask for calls(). The arguments are stored before the
                    // script can rewrite them, so the record shows what the caller sent.
                    QMutexLocker lock(&mutex_);
                    (startUpMethod ? startUpCalls_ : calls_).append({name, args});
                }
                const Answer &script = startUpMethod ? startUp : answer;
                // Without a script the reply is a null QVariant.
                return script ? script(name, args) : QVariant();
            });
        }
    // Created once the registry is filled, on references to members declared before server_, which
    // therefore outlive it.
    server_ = std::make_unique<rpc::RpcServer>(modules_, *auth_);
    port_ = server_->start("127.0.0.1", 0, rpc::ServerSecurity::plainText());
}

ScriptedServer::ScriptedServer() : ScriptedServer(contracts::aprovCardMatr::module()) {}

std::unique_ptr<ScriptedServer> ScriptedServer::forScreens()
{
    auto server = std::make_unique<ScriptedServer>(screenModules());
    server->startUp = defaultStartUp;
    return server;
}

QVector<const contracts::ModuleContract *> ScriptedServer::screenModules()
{
    return {&contracts::aprovCardMatr::module(), &contracts::custProd::module()};
}

// Replies here carry their own envelope, a leading true before the data, except
// verificaAcessoOper, whose whole reply is one boolean.
QVariant ScriptedServer::defaultStartUp(const QString &method, QVector<QVariant> &)
{
    if (method == QLatin1String("verificaAcessoOper"))
        return false;
    if (method == QLatin1String("getParametros"))
        return QVariantList{
            true, QVariantList{QVariant::fromValue(ds::DataPacket::fromRows(contracts::aprovCardMatr::parameterFields(),
                                                                            {{QStringLiteral("01")}})),
                               QStringLiteral("Custo Padrão")}};
    // Reached for every method not named above; among the start-up methods that leaves
    // getTiposCusto.
    return QVariantList{true, QVariant::fromValue(ds::DataPacket::fromRows(
                                  contracts::custProd::costTypeFields(),
                                  {{QStringLiteral("01"), QStringLiteral("Custo Padrão")},
                                   {QStringLiteral("02"), QStringLiteral("Custo Contratual")}}))};
}

QList<ScriptedServer::Call> ScriptedServer::startUpCalls() const
{
    QMutexLocker lock(&mutex_);
    return startUpCalls_;
}

ScriptedServer::~ScriptedServer()
{
    // The server is shut down while the mutex and the call lists its handlers use still exist:
    // they are declared after server_, so they are destroyed before it.
    server_->shutdown();
}

// Returns a copy taken under the lock, so the test can go through it while further calls arrive.
QList<ScriptedServer::Call> ScriptedServer::calls() const
{
    QMutexLocker lock(&mutex_);
    return calls_;
}

int ScriptedServer::tokenChecks() const
{
    return auth_->checks;
}
