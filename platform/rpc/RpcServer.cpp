/*
 * Answers the wire protocol's requests: it checks who is calling, runs what was asked and turns
 * each result into a gRPC status, a reply and a log line. Every handler fills a CallRecord and
 * does its work inside logged(), which times it and writes the line. All requests but a login pass
 * through authenticate() first, which names the operator on the record. Handlers run on several
 * threads at once and share only the registry, the authenticator and the log. start() has to come
 * before setServing() and wait(), which do nothing without a running server.
 */
#include "platform/rpc/RpcServer.h"

#include "platform/rpc/ByteBuffers.h"
#include "platform/rpc/CallDispatch.h"
#include "platform/rpc/InputQuote.h"
#include "platform/rpc/WireError.h"
#include "wire.grpc.pb.h"

#include <QElapsedTimer>
#include <QThread>
#include <grpcpp/grpcpp.h>
#include <grpcpp/health_check_service_interface.h>

namespace rpc {

namespace {

// Names the codes that the handlers below return. Any other code is logged by its number, so
// UNAVAILABLE, which is 14, gives "STATUS_14".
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
    // The last colon starts the port, unless the text ends in a bracket: "[::1]:51234" gives
    // "[::1]", while a bare "[::1]" stays whole instead of being cut inside the address.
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
    // Set when the method refused the call in its reply envelope. gRPC still sees a success then,
    // so only this flag lets the log tell the two apart.
    bool refusedInEnvelope = false;

    CallRecord(const QString &module, const QString &method)
    {
        // Taken for every call, before it is known whether it fails, so that internalError() can
        // quote the same id to the caller and to the log.
        entry.incident = CallLog::newIncidentId();
        entry.module = module;
        entry.method = method;
        timer.start();
    }
};

class Service final : public wire::AppServer::Service {
public:
    Service(ModuleRegistry &modules, Authenticator &auth, CallLog &log) : modules_(modules), auth_(auth), log_(log)
    {
        // Replaces the generated handler of Call with one that takes and gives raw bytes. gRPC
        // finds handlers by the method's position in the service, which is looked up by name so
        // that it follows the proto's order. The service owns the new handler. This has to happen
        // before the service is registered with a builder.
        const int index =
            wire::CallRequest::descriptor()->file()->FindServiceByName("AppServer")->FindMethodByName("Call")->index();
        MarkMethodStreamed(
            index, new grpc::internal::StreamedUnaryHandler<grpc::ByteBuffer, grpc::ByteBuffer>(
                       [this](grpc::ServerContext *context, auto *streamer) { return call(context, streamer); }));
    }

    grpc::Status Login(grpc::ServerContext *context, const wire::LoginRequest *request,
                       wire::LoginReply *reply) override
    {
        CallRecord record({}, QStringLiteral("Login"));
        // The code as it was typed, so that a refused login also shows on the log who was tried.
        // Other requests get theirs from the session.
        record.entry.operatorCode = QString::fromStdString(request->operator_code());
        return logged(record, [&] {
            try {
                const auto session =
                    auth_.login(QString::fromStdString(request->operator_code()),
                                QString::fromStdString(request->password()), peerHost(context->peer()));
                // One text for an unknown operator and for a wrong password: the caller does not
                // learn which codes exist.
                if (!session)
                    return status(grpc::StatusCode::UNAUTHENTICATED, QStringLiteral("Operador ou senha inválidos."));
                reply->set_token(session->first.toStdString());
                reply->set_operator_name(session->second.operatorName.toStdString());
                return grpc::Status::OK;
            } catch (const LoginRefused &e) {
                // This text is meant for the operator and goes out unchanged; the handler below
                // hides the exception's text behind an incident id.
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
            // The token is asked for as well, because the session does not carry it and logout()
            // needs it. A token that no longer resumes is answered as unauthenticated and never
            // gets to logout().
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
            // Opening only tells whether the module is registered. Nothing is kept for the
            // session, so a later call does not depend on it.
            if (!modules_.hasModule(module))
                return status(grpc::StatusCode::NOT_FOUND,
                              QStringLiteral("O servidor não publica o módulo %1.").arg(quoteInput(module)));
            return grpc::Status::OK;
        });
    }

private:
    // Call takes its request as bytes: the depth of its arrays is checked before it is parsed.
    grpc::Status call(grpc::ServerContext *context,
                      grpc::ServerUnaryStreamer<grpc::ByteBuffer, grpc::ByteBuffer> *streamer)
    {
        grpc::ByteBuffer in;
        grpc::Slice slice;
        std::string_view bytes; // what cannot be read is read as nothing, which names no module
        if (streamer->Read(&in))
            bytes = bytesOf(in, slice).value_or(std::string_view());
        callwire::CallRequest request;
        // Parsed before the session is checked, because the record needs the module and method
        // names. The outcome is held back until authenticate() has passed, so a caller without a
        // session gets UNAUTHENTICATED even for a malformed request.
        const CallOutcome read = readCall(bytes, request);
        CallRecord record(QString::fromStdString(request.module()), QString::fromStdString(request.method()));
        return logged(record, [&] {
            Session session;
            if (grpc::Status s = authenticate(context, record, session); !s.ok())
                return s;
            CallOutcome outcome = read.code == CallOutcome::Ok ? runCall(modules_, session, request) : read;
            // Handled apart from the other failures: its message is for the log, while theirs goes
            // to the caller.
            if (outcome.code == CallOutcome::Internal)
                return internalError(record, outcome.message);
            if (outcome.code != CallOutcome::Ok)
                return status(statusCode(outcome.code), outcome.message);
            record.refusedInEnvelope = outcome.refusedInEnvelope;
            // Negotiated: gRPC compresses with an algorithm the client offered, or not at all.
            if (outcome.reply->GetCachedSize() >= int(CompressFromBytes))
                context->set_compression_level(GRPC_COMPRESS_LEVEL_LOW);
            // The reply is moved away here, so its size has to be read before. The compression
            // level also has to be set before, since the first write sends the headers that
            // announce the algorithm.
            streamer->Write(byteBufferOf(std::move(outcome.reply)));
            return grpc::Status::OK;
        });
    }

    // Has no default case, so that a compiler can warn when a code is added to the enum and not
    // mapped here.
    static grpc::StatusCode statusCode(CallOutcome::Code code)
    {
        switch (code) {
        case CallOutcome::Ok:
            return grpc::StatusCode::OK;
        case CallOutcome::InvalidArgument:
            return grpc::StatusCode::INVALID_ARGUMENT;
        case CallOutcome::NotFound:
            return grpc::StatusCode::NOT_FOUND;
        case CallOutcome::FailedPrecondition:
            return grpc::StatusCode::FAILED_PRECONDITION;
        case CallOutcome::ResourceExhausted:
            return grpc::StatusCode::RESOURCE_EXHAUSTED;
        case CallOutcome::Internal:
            break;
        }
        return grpc::StatusCode::INTERNAL;
    }

    // Runs the work, then completes and writes the record. The work fills in the record by
    // reference, so the entry is read only afterwards. It has to report failures as a status: an
    // exception passing through here would leave no line.
    template <typename Work> grpc::Status logged(CallRecord &record, Work work)
    {
        const grpc::Status s = work();
        record.entry.micros = record.timer.nsecsElapsed() / 1000;
        // A refusal in the envelope is an OK status logged as RECUSADO; a failed status is logged
        // by its code's name.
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
        // The size is tested first, so that the prefix is compared within the value, which is not
        // null-terminated. "Bearer " with nothing after it counts as no session. The match is
        // case-sensitive. For "Bearer abc", 10 bytes less the prefix's 7 leave a token of 3.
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
            // From here on the log line names the operator; a request refused above leaves the
            // field as it was.
            record.entry.operatorCode = session.operatorCode;
            if (tokenOut)
                *tokenOut = token;
            return grpc::Status::OK;
        } catch (const std::exception &e) {
            return internalError(record, e);
        }
    }

    // The caller learns only that the server failed and under which incident; what failed goes
    // to the server's log under the same id.
    grpc::Status internalError(const CallRecord &record, const std::exception &e)
    {
        return internalError(record, QString::fromUtf8(e.what()));
    }
    grpc::Status internalError(const CallRecord &record, const QString &details)
    {
        // Requests without a module are named by the method alone, as "Login"; the others as
        // module.method.
        const QString where =
            record.entry.module.isEmpty() ? record.entry.method : record.entry.module + '.' + record.entry.method;
        log_.fault(record.entry.incident, where, details);
        return status(grpc::StatusCode::INTERNAL,
                      QStringLiteral("Erro interno do servidor (ocorrência %1). A operação não foi concluída; "
                                     "informe o código da ocorrência ao suporte.")
                          .arg(record.entry.incident));
    }

    // Held by reference: all three have to outlive the service.
    ModuleRegistry &modules_;
    Authenticator &auth_;
    CallLog &log_;
};

std::shared_ptr<grpc::ServerCredentials> serverCredentials(const QString &host, const ServerSecurity &security)
{
    // Plain text is accepted for a loopback host only, and refused here, before any port is
    // opened.
    if (security.insecure) {
        if (!isLoopbackHost(host))
            throw WireError(
                QStringLiteral("Sem TLS (--insecure) o servidor só escuta num endereço local, não em %1.").arg(host));
        return grpc::InsecureServerCredentials();
    }
    grpc::SslServerCredentialsOptions options;
    // The pair takes the private key first and the certificate second. Both are plain strings, so
    // swapping them would still compile.
    options.pem_key_cert_pairs.push_back({readPemFile(security.keyFile, QStringLiteral("arquivo da chave TLS")),
                                          readPemFile(security.certificateFile, QStringLiteral("certificado TLS"))});
    return grpc::SslServerCredentials(options);
}

} // namespace

// The order of the members matters: the service keeps a reference to the log, and the server calls
// the service. Members are destroyed in reverse, so each goes before what it uses.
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
    silenceParserComplaints();
    grpc::EnableDefaultHealthCheckService(true); // read by the builder, for the server it builds
    grpc::ServerBuilder builder;
    // Filled in by BuildAndStart() with the real port, also when port 0 was asked for; it stays 0
    // when binding fails.
    int bound = 0;
    builder.AddListeningPort(QStringLiteral("%1:%2").arg(host).arg(port).toStdString(),
                             serverCredentials(host, security), &bound);
    builder.SetMaxReceiveMessageSize(MaxMessageBytes);
    builder.SetMaxSendMessageSize(MaxMessageBytes);
    // The threads that take calls stay once started, up to one per core: each keeps its database
    // connection with its prepared statements and page cache. With gRPC's default of two pollers,
    // threads end whenever more than two wait, and the next ones open their connections cold
    // (a 10,000-call run went through 52 threads; with this, through 3).
    const int threads = std::max(4, QThread::idealThreadCount());
    // MAX_POLLERS bounds the threads waiting for work, not those running a method. The maximum is
    // 4 on a 2-core machine and 16 on a 16-core one.
    builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MIN_POLLERS, 1);
    builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, threads);
    // The builder keeps only the pointer, so the service has to live as long as the server.
    builder.RegisterService(&d_->service);
    d_->server = builder.BuildAndStart();
    if (!d_->server || bound == 0)
        throw WireError(QStringLiteral("Não é possível escutar em %1:%2.").arg(host).arg(port));
    // gRPC's health service starts out answering SERVING, so it is turned off at once, until the
    // owner says the server is ready.
    setServing(false);
    return bound;
}

void RpcServer::setServing(bool serving)
{
    if (!d_->server)
        return;
    grpc::HealthCheckServiceInterface *health = d_->server->GetHealthCheckService();
    health->SetServingStatus(serving); // the services it knows: the whole server's ("") among them
    health->SetServingStatus(wire::AppServer::service_full_name(), serving);
}

void RpcServer::wait()
{
    if (d_->server)
        d_->server->Wait();
}

void RpcServer::shutdown()
{
    if (d_->server) {
        // New calls are refused at once and running ones get two seconds before they are
        // cancelled. Cancelling does not interrupt a method's code: this still waits for it to
        // return.
        d_->server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
        // Makes a second shutdown do nothing, as when the destructor follows an explicit one.
        d_->server.reset();
    }
}

} // namespace rpc
