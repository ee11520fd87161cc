#include "RpcClient.h"

#include "ByteBuffers.h"
#include "VariantCodec.h"
#include "WireError.h"
#include "wire.grpc.pb.h"

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

namespace rpc {

struct RpcClient::Impl {
    QString host;
    int port;
    int timeoutMs;
    ClientSecurity security;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<wire::AppServer::Stub> stub;
    // Call goes as bytes: its messages are the product's own form of the same encoding.
    std::unique_ptr<grpc::GenericStub> generic;

    void prepare(grpc::ClientContext &context, const QString &token) const
    {
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs));
        if (!token.isEmpty())
            context.AddMetadata("authorization", ("Bearer " + token).toStdString());
    }

    [[noreturn]] void fail(const grpc::Status &status, const QString &what) const
    {
        const QString where = QStringLiteral("%1:%2").arg(host).arg(port);
        const QString message = QString::fromStdString(status.error_message());
        switch (status.error_code()) {
        case grpc::StatusCode::UNAVAILABLE:
            if (!security.insecure && isHandshakeFailure(message))
                throw WireError(
                    QStringLiteral("A conexão segura com o servidor %1 em %2 foi recusada: o certificado do "
                                   "servidor não é assinado pelas autoridades de %3, não é para %4, ou o "
                                   "servidor não usa TLS.")
                        .arg(what, where, security.caFile, host));
            throw WireError(QStringLiteral("O servidor %1 em %2 não está acessível.").arg(what, where));
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            throw WireError(
                QStringLiteral("O servidor %1 em %2 não respondeu em %3 s.").arg(what, where).arg(timeoutMs / 1000.0));
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            throw WireError(QStringLiteral("A mensagem de %1 em %2 excede o limite de %3 MiB.")
                                .arg(what, where)
                                .arg(MaxMessageBytes / (1024 * 1024)));
        case grpc::StatusCode::UNAUTHENTICATED:
            throw SessionError(message.isEmpty() ? QStringLiteral("O servidor %1 em %2 recusou a sessão.").arg(what, where)
                                                 : message);
        case grpc::StatusCode::CANCELLED:
            throw WireError(QStringLiteral("A chamada a %1 em %2 foi interrompida.").arg(what, where));
        default:
            throw WireError(message.isEmpty() ? QStringLiteral("O servidor %1 em %2 recusou a chamada (%3).")
                                                    .arg(what, where)
                                                    .arg(int(status.error_code()))
                                              : message);
        }
    }

    static bool isHandshakeFailure(const QString &message)
    {
        return message.contains(QLatin1String("handshake"), Qt::CaseInsensitive) ||
               message.contains(QLatin1String("certificate"), Qt::CaseInsensitive) ||
               message.contains(QLatin1String("SSL"), Qt::CaseSensitive);
    }

    grpc::Status callBytes(grpc::ClientContext &context, const grpc::ByteBuffer &request,
                           grpc::ByteBuffer &reply) const;

    std::shared_ptr<grpc::ChannelCredentials> credentials() const
    {
        if (security.insecure) {
            if (!isLoopbackHost(host))
                throw WireError(QStringLiteral("A conexão sem criptografia (--insecure) só é permitida com um servidor "
                                               "local; %1 não é um endereço local.")
                                    .arg(host));
            return grpc::InsecureChannelCredentials();
        }
        grpc::SslCredentialsOptions options;
        options.pem_root_certs = readPemFile(security.caFile, QStringLiteral("arquivo de CA do servidor"));
        return grpc::SslCredentials(options);
    }
};

RpcClient::RpcClient(const QString &host, int port, const ClientSecurity &security, int timeoutMs)
    : d_(std::make_unique<Impl>())
{
    d_->host = host;
    d_->port = port;
    d_->timeoutMs = timeoutMs;
    d_->security = security;
    grpc::ChannelArguments args;
    args.SetMaxReceiveMessageSize(MaxMessageBytes);
    args.SetMaxSendMessageSize(MaxMessageBytes);
    d_->channel = grpc::CreateCustomChannel(address().toStdString(), d_->credentials(), args);
    d_->stub = wire::AppServer::NewStub(d_->channel);
    d_->generic = std::make_unique<grpc::GenericStub>(d_->channel);
}

RpcClient::~RpcClient() = default;

QString RpcClient::address() const
{
    return QStringLiteral("%1:%2").arg(d_->host).arg(d_->port);
}

RpcClient::Login RpcClient::login(const QString &operatorCode, const QString &password)
{
    grpc::ClientContext context;
    d_->prepare(context, {});
    wire::LoginRequest request;
    request.set_operator_code(operatorCode.toStdString());
    request.set_password(password.toStdString());
    wire::LoginReply reply;
    const grpc::Status status = d_->stub->Login(&context, request, &reply);
    if (!status.ok())
        d_->fail(status, QStringLiteral("de login"));
    return {QString::fromStdString(reply.token()), QString::fromStdString(reply.operator_name())};
}

void RpcClient::logout(const QString &token)
{
    grpc::ClientContext context;
    d_->prepare(context, token);
    wire::LogoutRequest request;
    wire::LogoutReply reply;
    const grpc::Status status = d_->stub->Logout(&context, request, &reply);
    if (!status.ok())
        d_->fail(status, QStringLiteral("de login"));
}

void RpcClient::openModule(const QString &token, const QString &module)
{
    grpc::ClientContext context;
    d_->prepare(context, token);
    wire::OpenModuleRequest request;
    request.set_module(module.toStdString());
    wire::OpenModuleReply reply;
    const grpc::Status status = d_->stub->OpenModule(&context, request, &reply);
    if (!status.ok())
        d_->fail(status, module);
}

namespace {

const std::string &callMethodPath()
{
    static const std::string path = [] {
        const auto *service = wire::CallRequest::descriptor()->file()->FindServiceByName("AppServer");
        return "/" + service->full_name() + "/" + service->FindMethodByName("Call")->name();
    }();
    return path;
}

} // namespace

// Runs one unary call on the generic stub and waits for it.
grpc::Status RpcClient::Impl::callBytes(grpc::ClientContext &context, const grpc::ByteBuffer &request,
                                        grpc::ByteBuffer &reply) const
{
    grpc::CompletionQueue queue;
    const auto call = generic->PrepareUnaryCall(&context, callMethodPath(), request, &queue);
    call->StartCall();
    grpc::Status status;
    call->Finish(&reply, &status, nullptr);
    void *tag = nullptr;
    bool ok = false;
    queue.Next(&tag, &ok);
    return status;
}

CallResult RpcClient::call(const QString &token, const QString &module, const QString &method,
                           const QVector<CallArgument> &arguments)
{
    callwire::CallRequest request;
    request.set_module(module.toStdString());
    request.set_method(method.toStdString());
    for (const CallArgument &a : arguments) {
        callwire::Argument *arg = request.add_arguments();
        arg->set_kind(a.kind);
        encodeVariant(a.value, arg->mutable_value());
    }
    if (request.ByteSizeLong() > size_t(MaxMessageBytes))
        throw WireError(QStringLiteral("Os argumentos de %1 excedem o limite de %2 MiB.")
                            .arg(method)
                            .arg(MaxMessageBytes / (1024 * 1024)));
    grpc::ClientContext context;
    d_->prepare(context, token);
    grpc::ByteBuffer bytes;
    const grpc::Status status = d_->callBytes(context, byteBufferOf(request.SerializeAsString()), bytes);
    if (!status.ok())
        d_->fail(status, module);
    callwire::CallReply reply;
    grpc::Slice slice;
    const std::optional<std::string_view> replyBytes = bytesOf(bytes, slice);
    if (!replyBytes || !reply.ParseFromArray(replyBytes->data(), int(replyBytes->size())))
        throw WireError(QStringLiteral("A resposta de %1 está malformada.").arg(method));
    CallResult result;
    result.result = decodeVariant(reply.result());
    for (const wire::InOutValue &v : reply.in_out()) {
        if (v.index() < 0 || v.index() >= arguments.size() || arguments[v.index()].kind != wire::ARG_TEXT_IN_OUT)
            throw WireError(QStringLiteral("A resposta de %1 devolve o argumento %2, que não é de entrada e saída.")
                                .arg(method)
                                .arg(v.index() + 1));
        result.inOut.push_back({v.index(), QString::fromStdString(v.value())});
    }
    return result;
}

} // namespace rpc
