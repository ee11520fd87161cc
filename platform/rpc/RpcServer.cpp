#include "RpcServer.h"

#include "CallArgument.h"
#include "InputQuote.h"
#include "VariantCodec.h"
#include "WireError.h"
#include "wire.grpc.pb.h"

#include <QElapsedTimer>
#include <grpcpp/grpcpp.h>

namespace rpc {

namespace {

QString statusName(grpc::StatusCode code)
{
    switch (code) {
    case grpc::StatusCode::OK:
        return QStringLiteral("OK");
    case grpc::StatusCode::INVALID_ARGUMENT:
        return QStringLiteral("INVALID_ARGUMENT");
    case grpc::StatusCode::NOT_FOUND:
        return QStringLiteral("NOT_FOUND");
    case grpc::StatusCode::FAILED_PRECONDITION:
        return QStringLiteral("FAILED_PRECONDITION");
    case grpc::StatusCode::UNAUTHENTICATED:
        return QStringLiteral("UNAUTHENTICATED");
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
        return QStringLiteral("RESOURCE_EXHAUSTED");
    case grpc::StatusCode::INTERNAL:
        return QStringLiteral("INTERNAL");
    default:
        return QStringLiteral("STATUS_%1").arg(int(code));
    }
}

// The caller's address without its port: "ipv4:10.0.0.7:51234" gives "10.0.0.7".
QString peerHost(const std::string &peer)
{
    QString p = QString::fromStdString(peer);
    const int scheme = p.indexOf(QLatin1Char(':'));
    if (scheme >= 0 && (p.startsWith(QLatin1String("ipv4:")) || p.startsWith(QLatin1String("ipv6:"))))
        p = p.mid(scheme + 1);
    const int port = p.lastIndexOf(QLatin1Char(':'));
    if (port > 0 && !p.endsWith(QLatin1Char(']')))
        p = p.left(port);
    return p;
}

grpc::Status status(grpc::StatusCode code, const QString &message)
{
    return {code, message.toStdString()};
}

// What one call leaves on the log; filled in as the call goes.
struct CallRecord {
    CallLog::Entry entry;
    QElapsedTimer timer;
    bool refusedInEnvelope = false;

    CallRecord(const QString &module, const QString &method)
    {
        entry.incident = CallLog::newIncidentId();
        entry.module = module;
        entry.method = method;
        timer.start();
    }
};

class Service final : public wire::AppServer::Service {
public:
    Service(ModuleRegistry &modules, Authenticator &auth, CallLog &log) : modules_(modules), auth_(auth), log_(log) {}

    grpc::Status Login(grpc::ServerContext *context, const wire::LoginRequest *request,
                       wire::LoginReply *reply) override
    {
        CallRecord record({}, QStringLiteral("Login"));
        record.entry.operatorCode = QString::fromStdString(request->operator_code());
        return logged(record, [&] {
            try {
                const auto session =
                    auth_.login(QString::fromStdString(request->operator_code()),
                                QString::fromStdString(request->password()), peerHost(context->peer()));
                if (!session)
                    return status(grpc::StatusCode::UNAUTHENTICATED, QStringLiteral("Operador ou senha inválidos."));
                reply->set_token(session->first.toStdString());
                reply->set_operator_name(session->second.operatorName.toStdString());
                return grpc::Status::OK;
            } catch (const LoginRefused &e) {
                return status(grpc::StatusCode::UNAUTHENTICATED, e.message());
            } catch (const std::exception &e) {
                return internalError(record, e);
            }
        });
    }

    grpc::Status Logout(grpc::ServerContext *context, const wire::LogoutRequest *, wire::LogoutReply *) override
    {
        CallRecord record({}, QStringLiteral("Logout"));
        return logged(record, [&] {
            Session session;
            QString token;
            if (grpc::Status s = authenticate(context, record, session, &token); !s.ok())
                return s;
            try {
                auth_.logout(token);
                return grpc::Status::OK;
            } catch (const std::exception &e) {
                return internalError(record, e);
            }
        });
    }

    grpc::Status OpenModule(grpc::ServerContext *context, const wire::OpenModuleRequest *request,
                            wire::OpenModuleReply *) override
    {
        const QString module = QString::fromStdString(request->module());
        CallRecord record(module, QStringLiteral("OpenModule"));
        return logged(record, [&] {
            Session session;
            if (grpc::Status s = authenticate(context, record, session); !s.ok())
                return s;
            if (!modules_.hasModule(module))
                return status(grpc::StatusCode::NOT_FOUND,
                              QStringLiteral("O servidor não publica o módulo %1.").arg(quoteInput(module)));
            return grpc::Status::OK;
        });
    }

    grpc::Status Call(grpc::ServerContext *context, const wire::CallRequest *request, wire::CallReply *reply) override
    {
        CallRecord record(QString::fromStdString(request->module()), QString::fromStdString(request->method()));
        return logged(record, [&] {
            Session session;
            if (grpc::Status s = authenticate(context, record, session); !s.ok())
                return s;
            return call(record, session, *request, *reply);
        });
    }

private:
    grpc::Status call(CallRecord &record, const Session &session, const wire::CallRequest &request,
                      wire::CallReply &reply)
    {
        const QString &module = record.entry.module;
        const QString &method = record.entry.method;
        const MethodSpec *target = modules_.find(module, method);
        if (!target)
            return status(
                grpc::StatusCode::NOT_FOUND,
                QStringLiteral("O módulo %1 não tem o método %2.").arg(quoteInput(module), quoteInput(method)));
        if (grpc::Status s = checkSignature(*target, request); !s.ok())
            return s;
        QVector<QVariant> args;
        try {
            for (const wire::Argument &a : request.arguments())
                args.push_back(decodeVariant(a.value()));
        } catch (const WireError &e) {
            return status(grpc::StatusCode::INVALID_ARGUMENT, e.message());
        }
        QVariant result;
        try {
            result = target->handler(session, args);
            if (target->contract.enveloped)
                result = successReply(result);
        } catch (const MethodError &e) {
            if (!target->contract.enveloped)
                return status(grpc::StatusCode::FAILED_PRECONDITION, e.message());
            record.refusedInEnvelope = true;
            result = failureReply(e.message());
        } catch (const std::exception &e) {
            return internalError(record, e);
        }
        try {
            encodeVariant(result, reply.mutable_result());
        } catch (const WireError &e) {
            return internalError(record, e);
        }
        for (int i = 0; i < request.arguments_size(); ++i)
            if (request.arguments(i).kind() == wire::ARG_TEXT_IN_OUT) {
                wire::InOutValue *v = reply.add_in_out();
                v->set_index(i);
                v->set_value(args[i].toString().toStdString());
            }
        if (reply.ByteSizeLong() > size_t(MaxMessageBytes))
            return status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                          QStringLiteral("A resposta de %1 excede o limite de %2 MiB.")
                              .arg(method)
                              .arg(MaxMessageBytes / (1024 * 1024)));
        return grpc::Status::OK;
    }

    template <typename Work> grpc::Status logged(CallRecord &record, Work work)
    {
        const grpc::Status s = work();
        record.entry.micros = record.timer.nsecsElapsed() / 1000;
        record.entry.outcome = s.ok() ? (record.refusedInEnvelope ? QStringLiteral("RECUSADO") : QStringLiteral("OK"))
                                      : statusName(s.error_code());
        log_.call(record.entry);
        return s;
    }

    grpc::Status authenticate(grpc::ServerContext *context, CallRecord &record, Session &session,
                              QString *tokenOut = nullptr)
    {
        const auto &metadata = context->client_metadata();
        const auto it = metadata.find("authorization");
        const std::string prefix = "Bearer ";
        if (it == metadata.end() || it->second.size() <= prefix.size() ||
            std::string(it->second.data(), prefix.size()) != prefix)
            return status(grpc::StatusCode::UNAUTHENTICATED, QStringLiteral("Sessão ausente: faça o login."));
        const QString token =
            QString::fromUtf8(it->second.data() + prefix.size(), int(it->second.size() - prefix.size()));
        try {
            const auto s = auth_.resume(token);
            if (!s)
                return status(grpc::StatusCode::UNAUTHENTICATED,
                              QStringLiteral("Sessão inválida ou expirada: faça o login novamente."));
            session = *s;
            record.entry.operatorCode = session.operatorCode;
            if (tokenOut)
                *tokenOut = token;
            return grpc::Status::OK;
        } catch (const std::exception &e) {
            return internalError(record, e);
        }
    }

    static grpc::Status checkSignature(const MethodSpec &target, const wire::CallRequest &request)
    {
        QVector<contracts::ArgKind> kinds;
        for (int i = 0; i < request.arguments_size(); ++i) {
            const auto kind = contractKind(request.arguments(i).kind());
            if (!kind)
                return status(grpc::StatusCode::INVALID_ARGUMENT,
                              QStringLiteral("O argumento %1 de %2 é de um tipo desconhecido.")
                                  .arg(i + 1)
                                  .arg(target.contract.name));
            kinds.push_back(*kind);
        }
        try {
            target.contract.checkArguments(kinds);
        } catch (const contracts::ContractError &e) {
            return status(grpc::StatusCode::INVALID_ARGUMENT, e.message());
        }
        return grpc::Status::OK;
    }

    // The caller learns only that the server failed and under which incident; what failed goes
    // to the server's log under the same id.
    grpc::Status internalError(const CallRecord &record, const std::exception &e)
    {
        const QString where =
            record.entry.module.isEmpty() ? record.entry.method : record.entry.module + '.' + record.entry.method;
        log_.fault(record.entry.incident, where, QString::fromUtf8(e.what()));
        return status(grpc::StatusCode::INTERNAL,
                      QStringLiteral("Erro interno do servidor (ocorrência %1). A operação não foi concluída; "
                                     "informe o código da ocorrência ao suporte.")
                          .arg(record.entry.incident));
    }

    ModuleRegistry &modules_;
    Authenticator &auth_;
    CallLog &log_;
};

std::shared_ptr<grpc::ServerCredentials> serverCredentials(const QString &host, const ServerSecurity &security)
{
    if (security.insecure) {
        if (!isLoopbackHost(host))
            throw WireError(
                QStringLiteral("Sem TLS (--insecure) o servidor só escuta num endereço local, não em %1.").arg(host));
        return grpc::InsecureServerCredentials();
    }
    grpc::SslServerCredentialsOptions options;
    options.pem_key_cert_pairs.push_back({readPemFile(security.keyFile, QStringLiteral("arquivo da chave TLS")),
                                          readPemFile(security.certificateFile, QStringLiteral("certificado TLS"))});
    return grpc::SslServerCredentials(options);
}

} // namespace

struct RpcServer::Impl {
    CallLog log;
    Service service;
    std::unique_ptr<grpc::Server> server;
    Impl(ModuleRegistry &m, Authenticator &a) : service(m, a, log) {}
};

RpcServer::RpcServer(ModuleRegistry &modules, Authenticator &authenticator)
    : d_(std::make_unique<Impl>(modules, authenticator))
{
}

RpcServer::~RpcServer()
{
    shutdown();
}

CallLog &RpcServer::log()
{
    return d_->log;
}

int RpcServer::start(const QString &host, int port, const ServerSecurity &security)
{
    grpc::ServerBuilder builder;
    int bound = 0;
    builder.AddListeningPort(QStringLiteral("%1:%2").arg(host).arg(port).toStdString(),
                             serverCredentials(host, security), &bound);
    builder.SetMaxReceiveMessageSize(MaxMessageBytes);
    builder.SetMaxSendMessageSize(MaxMessageBytes);
    builder.RegisterService(&d_->service);
    d_->server = builder.BuildAndStart();
    if (!d_->server || bound == 0)
        throw WireError(QStringLiteral("Não é possível escutar em %1:%2.").arg(host).arg(port));
    return bound;
}

void RpcServer::wait()
{
    if (d_->server)
        d_->server->Wait();
}

void RpcServer::shutdown()
{
    if (d_->server) {
        d_->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
        d_->server.reset();
    }
}

} // namespace rpc
