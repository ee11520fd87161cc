#pragma once

#include "platform/rpc/CallArgument.h"
#include "platform/rpc/ChannelSecurity.h"
#include "platform/rpc/ServerAddresses.h"

#include <QString>
#include <memory>

namespace rpc {

// A channel to the application server at host:port, protected as `security` says (the
// constructor throws WireError for a CA file it cannot read, or for plain text to a host that is
// not local). Calls are blocking and may run on any thread; each raises WireError with a text
// that says what happened and where (not reachable, not trusted, no answer in time, refused,
// too large).
//
// Every client of one process to one address, with one protection and one compression, shares a
// channel, and so one connection, kept for the process's life: the login, every screen and every
// module ride the connection the first one opened, and a TLS connection opened again (after the
// server closed it, or on a move to another instance) resumes the session the process holds for
// that server instead of a full handshake.
//
// Given the addresses of several instances (`failover`), a call that cannot reach its instance
// (UnreachableError: not a refusal) is sent once more, to the next address of the list, and the
// client stays there; what a call sends is safe to send twice (docs/wire.md).
// A channel offers the server gzip-compressed messages, both ways, for the messages of
// CompressFromBytes and more (the server compresses its reply only for a client that offered it),
// when its server is on another machine: over loopback the bytes cost nothing to move, and
// compressing them would cost time. A process that puts a slow link between the two ends of one
// machine (a measurement of it) says so here, before it opens its channels.
void offerCompressionOnLoopback(bool offer);

class RpcClient {
public:
    RpcClient(const QString &host, int port, const ClientSecurity &security, int timeoutMs = 60000);
    // Dials `first`, which should be one of `failover`'s addresses (a call moves from an address
    // the list does not hold to none).
    RpcClient(const ServerAddress &first, std::shared_ptr<ServerAddresses> failover, const ClientSecurity &security,
              int timeoutMs = 60000);
    ~RpcClient();

    struct Login {
        QString token;
        QString operatorName;
    };
    // Starts opening the connection to the instance of the next call, and returns at once: a call
    // made later (the login, once the operator has typed a password) finds it open, instead of
    // waiting for the round trips of TCP, TLS and HTTP/2's settings after the operator asked.
    void connectAhead();
    // A login dials at once a connection that could not be opened before (ahead, or by an earlier
    // login), rather than failing until gRPC's back-off lets it try again.
    Login login(const QString &operatorCode, const QString &password);
    // Revokes the session of the token on the server.
    void logout(const QString &token);
    void openModule(const QString &token, const QString &module);
    CallResult call(const QString &token, const QString &module, const QString &method,
                    const QVector<CallArgument> &arguments);

    // The address of the instance the next call goes to.
    QString address() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace rpc
