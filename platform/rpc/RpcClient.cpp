#include "platform/rpc/RpcClient.h"

#include "platform/rpc/ByteBuffers.h"
#include "platform/rpc/VariantCodec.h"
#include "platform/rpc/WireError.h"
#include "wire.grpc.pb.h"

#include <atomic>
#include <grpc/grpc_security.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <map>
#include <mutex>

namespace rpc {

namespace {

// The channel to one instance and the stubs on it.
struct Endpoint {
    ServerAddress address;
    std::shared_ptr<grpc::Channel> channel;
    bool compressed = false; // messages of CompressFromBytes and more offered gzip-compressed
    std::unique_ptr<wire::AppServer::Stub> stub;
    // Call goes as bytes: its messages are the product's own form of the same encoding.
    std::unique_ptr<grpc::GenericStub> generic;
};

bool isHandshakeFailure(const QString &message)
{
    return message.contains(QLatin1String("handshake"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("certificate"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("SSL"), Qt::CaseSensitive);
}

std::atomic<bool> compressionOnLoopback{false};

// The TLS sessions of the process that were verified against the CA certificates `roots`, by
// server: a connection opened again with the same roots resumes its server's session. A session
// is never resumed under other roots, which might not trust the certificate it was verified by.
grpc_ssl_session_cache *tlsSessions(const std::string &roots)
{
    static std::mutex mutex;
    static auto *const caches = new std::map<std::string, grpc_ssl_session_cache *>; // for the process's life
    const std::lock_guard lock(mutex);
    grpc_ssl_session_cache *&cache = (*caches)[roots];
    if (!cache)
        cache = grpc_ssl_session_cache_create_lru(64);
    return cache;
}

// The channels of the process, one per address, protection and compression, each kept for the
// process's life (gRPC reconnects an idle or broken one when a call needs it). Never destroyed:
// the process's last calls may run while static objects are being destroyed.
class Channels {
public:
    static Channels &ofProcess()
    {
        static Channels *const channels = new Channels;
        return *channels;
    }

    template <typename Open> std::shared_ptr<grpc::Channel> get(const std::string &key, Open open)
    {
        const std::lock_guard lock(mutex_);
        std::shared_ptr<grpc::Channel> &channel = channels_[key];
        if (!channel)
            channel = open();
        return channel;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<grpc::Channel>> channels_;
};

} // namespace

struct RpcClient::Impl {
    int timeoutMs;
    ClientSecurity security;
    std::shared_ptr<ServerAddresses> failover;
    mutable std::mutex mutex;
    std::shared_ptr<const Endpoint> endpoint; // where the next call goes

    void prepare(grpc::ClientContext &context, const QString &token) const
    {
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs));
        if (!token.isEmpty())
            context.AddMetadata("authorization", ("Bearer " + token).toStdString());
    }

    [[noreturn]] void fail(const Endpoint &to, const grpc::Status &status, const QString &what) const
    {
        const QString where = to.address.text();
        const QString message = QString::fromStdString(status.error_message());
        switch (status.error_code()) {
        case grpc::StatusCode::UNAVAILABLE:
            if (!security.insecure && isHandshakeFailure(message))
                throw WireError(
                    QStringLiteral("A conexão segura com o servidor %1 em %2 foi recusada: o certificado do "
                                   "servidor não é assinado pelas autoridades de %3, não é para %4, ou o "
                                   "servidor não usa TLS.")
                        .arg(what, where, security.caFile, to.address.host));
            throw UnreachableError(QStringLiteral("O servidor %1 em %2 não está acessível.").arg(what, where));
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            throw WireError(
                QStringLiteral("O servidor %1 em %2 não respondeu em %3 s.").arg(what, where).arg(timeoutMs / 1000.0));
        case grpc::StatusCode::RESOURCE_EXHAUSTED:
            throw WireError(QStringLiteral("A mensagem de %1 em %2 excede o limite de %3 MiB.")
                                .arg(what, where)
                                .arg(MaxMessageBytes / (1024 * 1024)));
        case grpc::StatusCode::UNAUTHENTICATED:
            throw SessionError(
                message.isEmpty() ? QStringLiteral("O servidor %1 em %2 recusou a sessão.").arg(what, where) : message);
        case grpc::StatusCode::CANCELLED:
            throw WireError(QStringLiteral("A chamada a %1 em %2 foi interrompida.").arg(what, where));
        default:
            throw WireError(message.isEmpty() ? QStringLiteral("O servidor %1 em %2 recusou a chamada (%3).")
                                                    .arg(what, where)
                                                    .arg(int(status.error_code()))
                                              : message);
        }
    }

    // A channel whose last connection attempt failed fails its calls at once until gRPC's
    // back-off lets it try again: it tries again now, and the call that follows waits for that
    // attempt, whatever its outcome. The attempt starts at once; a channel still failing after a
    // moment (a name that does not resolve) fails the call as it did.
    void dialAgainNow(const Endpoint &to) const
    {
        if (to.channel->GetState(false) != GRPC_CHANNEL_TRANSIENT_FAILURE)
            return;
        grpc::experimental::ChannelResetConnectionBackoff(to.channel.get());
        to.channel->WaitForStateChange(GRPC_CHANNEL_TRANSIENT_FAILURE,
                                       std::chrono::system_clock::now() + std::chrono::milliseconds(200));
    }

    grpc::Status callBytes(const Endpoint &to, grpc::ClientContext &context, const grpc::ByteBuffer &request,
                           grpc::ByteBuffer &reply) const;

    // The channel's credentials; `roots` takes the CA certificates a TLS channel verifies by.
    std::shared_ptr<grpc::ChannelCredentials> credentials(const QString &host, std::string &roots) const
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
        roots = options.pem_root_certs;
        return grpc::SslCredentials(options);
    }

    // A new channel protected by `protection`, verifying by `roots` when it is TLS.
    std::shared_ptr<grpc::Channel> channel(const ServerAddress &address, bool compressed,
                                           const std::shared_ptr<grpc::ChannelCredentials> &protection,
                                           const std::string &roots) const
    {
        grpc::ChannelArguments args;
        args.SetMaxReceiveMessageSize(MaxMessageBytes);
        args.SetMaxSendMessageSize(MaxMessageBytes);
        args.SetInt(GRPC_COMPRESSION_CHANNEL_ENABLED_ALGORITHMS_BITSET,
                    (1 << GRPC_COMPRESS_NONE) | (compressed ? 1 << GRPC_COMPRESS_GZIP : 0));
        if (!security.insecure) {
            const grpc_arg sessions = grpc_ssl_session_cache_create_channel_arg(tlsSessions(roots));
            args.SetPointerWithVtable(sessions.key, sessions.value.pointer.p, sessions.value.pointer.vtable);
        }
        return grpc::CreateCustomChannel(address.text().toStdString(), protection, args);
    }

    // The process's channel to `address` under this client's protection: the CA certificates
    // themselves, not their file's name, tell one protection from another.
    std::shared_ptr<const Endpoint> open(const ServerAddress &address) const
    {
        auto to = std::make_shared<Endpoint>();
        to->address = address;
        to->compressed = compressionOnLoopback || !isLoopbackHost(address.host);
        std::string roots;
        const std::shared_ptr<grpc::ChannelCredentials> protection = credentials(address.host, roots);
        const std::string key = address.text().toStdString() + '\n' +
                                (security.insecure ? std::string("-") : "tls\n" + roots) + '\n' +
                                (to->compressed ? "gzip" : "");
        to->channel =
            Channels::ofProcess().get(key, [&] { return channel(address, to->compressed, protection, roots); });
        to->stub = wire::AppServer::NewStub(to->channel);
        to->generic = std::make_unique<grpc::GenericStub>(to->channel);
        return to;
    }

    std::shared_ptr<const Endpoint> current() const
    {
        const std::lock_guard lock(mutex);
        return endpoint;
    }

    // The endpoint of the next instance once `failed` could not be reached (the one another call
    // of this client has already moved to, if it did); none when there is no other.
    std::shared_ptr<const Endpoint> moveOn(const std::shared_ptr<const Endpoint> &failed, const QString &why)
    {
        {
            const std::lock_guard lock(mutex);
            if (endpoint != failed)
                return endpoint;
        }
        const std::optional<ServerAddress> next = failover ? failover->after(failed->address, why) : std::nullopt;
        if (!next)
            return nullptr;
        std::shared_ptr<const Endpoint> opened = open(*next);
        const std::lock_guard lock(mutex);
        endpoint = opened;
        return opened;
    }

    // Runs `work` on the current endpoint and, when that instance cannot be reached, once on the
    // next one.
    template <typename Work> auto run(Work work)
    {
        const std::shared_ptr<const Endpoint> first = current();
        try {
            return work(*first);
        } catch (const UnreachableError &e) {
            const std::shared_ptr<const Endpoint> next = moveOn(first, e.message());
            if (!next)
                throw;
            return work(*next);
        }
    }
};

void offerCompressionOnLoopback(bool offer)
{
    compressionOnLoopback = offer;
}

RpcClient::RpcClient(const QString &host, int port, const ClientSecurity &security, int timeoutMs)
    : RpcClient(ServerAddress{host, port}, nullptr, security, timeoutMs)
{
}

RpcClient::RpcClient(const ServerAddress &first, std::shared_ptr<ServerAddresses> failover,
                     const ClientSecurity &security, int timeoutMs)
    : d_(std::make_unique<Impl>())
{
    d_->timeoutMs = timeoutMs;
    d_->security = security;
    d_->failover = std::move(failover);
    d_->endpoint = d_->open(first);
}

RpcClient::~RpcClient() = default;

QString RpcClient::address() const
{
    return d_->current()->address.text();
}

void RpcClient::connectAhead()
{
    d_->current()->channel->GetState(true);
}

RpcClient::Login RpcClient::login(const QString &operatorCode, const QString &password)
{
    wire::LoginRequest request;
    request.set_operator_code(operatorCode.toStdString());
    request.set_password(password.toStdString());
    return d_->run([&](const Endpoint &to) {
        d_->dialAgainNow(to);
        grpc::ClientContext context;
        d_->prepare(context, {});
        wire::LoginReply reply;
        const grpc::Status status = to.stub->Login(&context, request, &reply);
        if (!status.ok())
            d_->fail(to, status, QStringLiteral("de login"));
        return Login{QString::fromStdString(reply.token()), QString::fromStdString(reply.operator_name())};
    });
}

void RpcClient::logout(const QString &token)
{
    d_->run([&](const Endpoint &to) {
        grpc::ClientContext context;
        d_->prepare(context, token);
        wire::LogoutReply reply;
        const grpc::Status status = to.stub->Logout(&context, wire::LogoutRequest(), &reply);
        if (!status.ok())
            d_->fail(to, status, QStringLiteral("de login"));
    });
}

void RpcClient::openModule(const QString &token, const QString &module)
{
    wire::OpenModuleRequest request;
    request.set_module(module.toStdString());
    d_->run([&](const Endpoint &to) {
        grpc::ClientContext context;
        d_->prepare(context, token);
        wire::OpenModuleReply reply;
        const grpc::Status status = to.stub->OpenModule(&context, request, &reply);
        if (!status.ok())
            d_->fail(to, status, module);
    });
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
grpc::Status RpcClient::Impl::callBytes(const Endpoint &to, grpc::ClientContext &context,
                                        const grpc::ByteBuffer &request, grpc::ByteBuffer &reply) const
{
    if (to.compressed && request.Length() >= CompressFromBytes)
        context.set_compression_algorithm(GRPC_COMPRESS_GZIP);
    grpc::CompletionQueue queue;
    const auto call = to.generic->PrepareUnaryCall(&context, callMethodPath(), request, &queue);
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
    auto message = std::make_shared<callwire::CallRequest>();
    callwire::CallRequest &request = *message;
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
    const grpc::ByteBuffer requestBytes = byteBufferOf(std::move(message)); // the grid's bytes not copied
    grpc::ByteBuffer bytes = d_->run([&](const Endpoint &to) {
        grpc::ClientContext context;
        d_->prepare(context, token);
        grpc::ByteBuffer replyBytes;
        const grpc::Status status = d_->callBytes(to, context, requestBytes, replyBytes);
        if (!status.ok())
            d_->fail(to, status, module);
        return replyBytes;
    });
    // The reply is parsed from the slices it arrived in, each let go once read: its bytes are
    // never joined, and never held beside the message they become.
    callwire::CallReply reply;
    {
        SliceStream replyBytes(bytes);
        if (!replyBytes.isReadable() || !reply.ParseFromZeroCopyStream(&replyBytes))
            throw WireError(QStringLiteral("A resposta de %1 está malformada.").arg(method));
    }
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
