#include "host/TNetConnection.h"

#include "host/CrashNotes.h"
#include "host/HostError.h"
#include "host/HostServices.h"
#include "host/RunningCalls.h"
#include "platform/rpc/RpcClient.h"
#include "platform/rpc/WireError.h"
#include "platform/ui/NestedLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QException>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace host {

TNetConnection::TNetConnection() = default;
TNetConnection::~TNetConnection() = default;

// Runs `work` on a worker thread and waits for it in a local event loop that paints; the input
// that arrives meanwhile is discarded (see RunningCalls). The result, or the exception, is the
// work's own.
template <typename T> static T waitFor(std::function<T()> work)
{
    QFuture<T> future = QtConcurrent::run(std::move(work));
    if (QCoreApplication::instance()) {
        const RunningCalls::Scope running;
        QFutureWatcher<T> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            ui::runNested(nullptr, [&] { return loop.exec(); });
    }
    try {
        try {
            return future.result();
        } catch (const QUnhandledException &e) { // the worker's own exception, wrapped by Qt
            if (e.exception())
                std::rethrow_exception(e.exception());
            throw;
        }
    } catch (const rpc::SessionError &) {
        throw; // the caller may renew the session and repeat the work
    } catch (const rpc::WireError &e) {
        throw HostError(e.message());
    }
}

// Runs `work` with the session's token; when the server refuses the session, the host asks the
// operator to log in again and the work runs once more with the new token. Giving up, or a second
// refusal, raises the server's text.
template <typename T> static T withSession(const std::function<T(const QString &token)> &work)
{
    try {
        return waitFor<T>([work, token = theHost().sessionToken()] { return work(token); });
    } catch (const rpc::SessionError &e) {
        if (!theHost().renewSession(e.message()))
            throw HostError(e.message());
    }
    try {
        return waitFor<T>([work, token = theHost().sessionToken()] { return work(token); });
    } catch (const rpc::SessionError &e) {
        throw HostError(e.message());
    }
}

void TNetConnection::setConnected(bool on)
{
    if (!on) {
        client_.reset();
        return;
    }
    if (client_)
        return;
    if (BeforeConnect)
        BeforeConnect(*this);
    if (Host.isEmpty() || Port <= 0)
        throw HostError(QStringLiteral("O endereço do servidor %1 não foi configurado.").arg(ServerName));
    const ServerTrust trust = theHost().serverTrust();
    const rpc::ClientSecurity security{trust.caFile, trust.insecure};
    const std::shared_ptr<rpc::ServerAddresses> failover = theHost().serverAddresses();
    const rpc::ServerAddress address{Host, Port};
    const QString module = ServerName;
    const int timeoutMs = TimeoutMs;
    client_ = withSession<std::shared_ptr<rpc::RpcClient>>([=](const QString &token) {
        auto client = std::make_shared<rpc::RpcClient>(address, failover, security, timeoutMs);
        client->openModule(token, module);
        return client;
    });
}

QVariant TNetConnection::Call(const contracts::MethodContract &method, const QVector<NetArg> &arguments)
{
    if (method.module != ServerName)
        throw contracts::ContractError(
            QStringLiteral("O método %1 é do módulo %2, não de %3.").arg(method.name, method.module, ServerName));
    QVector<contracts::ArgKind> kinds;
    for (const NetArg &a : arguments)
        kinds.push_back(a.kind);
    method.checkArguments(kinds);
    if (!client_)
        throw HostError(QStringLiteral("A conexão com o servidor %1 não está aberta (chamada de %2).")
                            .arg(ServerName, method.name));
    QVector<rpc::CallArgument> args;
    args.reserve(arguments.size());
    for (const NetArg &a : arguments)
        args.push_back({rpc::wireKind(a.kind), a.value});
    std::shared_ptr<rpc::RpcClient> client = client_; // kept alive should the connection close meanwhile
    const QString module = ServerName;
    const QString name = method.name;
    noteForCrash(CrashNote::ServerCall, module + QLatin1Char('.') + name);
    const rpc::CallResult result = withSession<rpc::CallResult>(
        [client, module, name, args](const QString &token) { return client->call(token, module, name, args); });
    for (const auto &[index, value] : result.inOut)
        if (arguments[index].target)
            *arguments[index].target = value;
    return result.result;
}

} // namespace host
