#include "RpcServer.h"

#include "CallArgument.h"
#include "VariantCodec.h"
#include "WireError.h"
#include "wire.grpc.pb.h"

#include <QDebug>
#include <grpcpp/grpcpp.h>

namespace rpc {

namespace {

class Service final : public wire::AppServer::Service {
public:
    Service(ModuleRegistry &modules, Authenticator &auth) : modules_(modules), auth_(auth) {}

    grpc::Status Login(grpc::ServerContext *, const wire::LoginRequest *request, wire::LoginReply *reply) override
    {
        try {
            const auto session = auth_.login(QString::fromStdString(request->operator_code()),
                                             QString::fromStdString(request->password()));
            if (!session)
                return {grpc::StatusCode::UNAUTHENTICATED, "Operador ou senha inválidos."};
            reply->set_token(session->first.toStdString());
            reply->set_operator_name(session->second.operatorName.toStdString());
            return grpc::Status::OK;
        } catch (const std::exception &e) {
            return internalError("Login", e);
        }
    }

    grpc::Status OpenModule(grpc::ServerContext *context, const wire::OpenModuleRequest *request,
                            wire::OpenModuleReply *) override
    {
        Session session;
        if (grpc::Status s = authenticate(context, session); !s.ok())
            return s;
        const QString module = QString::fromStdString(request->module());
        if (!modules_.hasModule(module))
            return {grpc::StatusCode::NOT_FOUND,
                    QStringLiteral("O servidor não publica o módulo %1.").arg(module).toStdString()};
        return grpc::Status::OK;
    }

    grpc::Status Call(grpc::ServerContext *context, const wire::CallRequest *request, wire::CallReply *reply) override
    {
        Session session;
        if (grpc::Status s = authenticate(context, session); !s.ok())
            return s;
        const QString module = QString::fromStdString(request->module());
        const QString method = QString::fromStdString(request->method());
        const MethodSpec *target = modules_.find(module, method);
        if (!target)
            return {grpc::StatusCode::NOT_FOUND,
                    QStringLiteral("O módulo %1 não tem o método %2.").arg(module, method).toStdString()};
        if (grpc::Status s = checkSignature(*target, *request); !s.ok())
            return s;
        QVector<QVariant> args;
        try {
            for (const wire::Argument &a : request->arguments())
                args.push_back(decodeVariant(a.value()));
        } catch (const WireError &e) {
            return {grpc::StatusCode::INVALID_ARGUMENT, e.message().toStdString()};
        }
        QVariant result;
        try {
            result = target->handler(session, args);
            if (target->contract.enveloped)
                result = successReply(result);
        } catch (const MethodError &e) {
            if (!target->contract.enveloped)
                return {grpc::StatusCode::FAILED_PRECONDITION, e.message().toStdString()};
            result = failureReply(e.message());
        } catch (const std::exception &e) {
            return internalError(method, e);
        }
        try {
            encodeVariant(result, reply->mutable_result());
        } catch (const WireError &e) {
            return {grpc::StatusCode::INTERNAL, e.message().toStdString()};
        }
        for (int i = 0; i < request->arguments_size(); ++i)
            if (request->arguments(i).kind() == wire::ARG_TEXT_IN_OUT) {
                wire::InOutValue *v = reply->add_in_out();
                v->set_index(i);
                v->set_value(args[i].toString().toStdString());
            }
        if (reply->ByteSizeLong() > size_t(MaxMessageBytes))
            return {grpc::StatusCode::RESOURCE_EXHAUSTED, QStringLiteral("A resposta de %1 excede o limite de %2 MiB.")
                                                              .arg(method)
                                                              .arg(MaxMessageBytes / (1024 * 1024))
                                                              .toStdString()};
        return grpc::Status::OK;
    }

private:
    grpc::Status authenticate(grpc::ServerContext *context, Session &session)
    {
        const auto &metadata = context->client_metadata();
        const auto it = metadata.find("authorization");
        const std::string prefix = "Bearer ";
        if (it == metadata.end() || it->second.size() <= prefix.size() ||
            std::string(it->second.data(), prefix.size()) != prefix)
            return {grpc::StatusCode::UNAUTHENTICATED, "Sessão ausente: faça o login."};
        const QString token =
            QString::fromUtf8(it->second.data() + prefix.size(), int(it->second.size() - prefix.size()));
        try {
            const auto s = auth_.resume(token);
            if (!s)
                return {grpc::StatusCode::UNAUTHENTICATED, "Sessão inválida ou expirada: faça o login novamente."};
            session = *s;
            return grpc::Status::OK;
        } catch (const std::exception &e) {
            return internalError("authentication", e);
        }
    }

    static grpc::Status checkSignature(const MethodSpec &target, const wire::CallRequest &request)
    {
        QVector<contracts::ArgKind> kinds;
        for (int i = 0; i < request.arguments_size(); ++i) {
            const auto kind = contractKind(request.arguments(i).kind());
            if (!kind)
                return {grpc::StatusCode::INVALID_ARGUMENT,
                        QStringLiteral("O argumento %1 de %2 é de um tipo desconhecido.")
                            .arg(i + 1)
                            .arg(target.contract.name)
                            .toStdString()};
            kinds.push_back(*kind);
        }
        try {
            target.contract.checkArguments(kinds);
        } catch (const contracts::ContractError &e) {
            return {grpc::StatusCode::INVALID_ARGUMENT, e.message().toStdString()};
        }
        return grpc::Status::OK;
    }

    static grpc::Status internalError(const QString &where, const std::exception &e)
    {
        qWarning().noquote() << "Internal error in" << where << ":" << QString::fromUtf8(e.what());
        return {
            grpc::StatusCode::INTERNAL,
            QStringLiteral("Erro interno do servidor em %1: %2").arg(where, QString::fromUtf8(e.what())).toStdString()};
    }

    ModuleRegistry &modules_;
    Authenticator &auth_;
};

} // namespace

struct RpcServer::Impl {
    Service service;
    std::unique_ptr<grpc::Server> server;
    Impl(ModuleRegistry &m, Authenticator &a) : service(m, a) {}
};

RpcServer::RpcServer(ModuleRegistry &modules, Authenticator &authenticator)
    : d_(std::make_unique<Impl>(modules, authenticator))
{
}

RpcServer::~RpcServer()
{
    shutdown();
}

int RpcServer::start(const QString &host, int port)
{
    grpc::ServerBuilder builder;
    int bound = 0;
    builder.AddListeningPort(QStringLiteral("%1:%2").arg(host).arg(port).toStdString(),
                             grpc::InsecureServerCredentials(), &bound);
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
