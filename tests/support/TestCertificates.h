#pragma once

#include "platform/rpc/ChannelSecurity.h"

#include <QTemporaryDir>

// Self-signed server certificates made by the project's own script (scripts/make-tls-cert), as
// `./run demo` makes its own: `trusted` and `stranger` name the loopback address, `elsewhere`
// names another address. Each certificate is also the CA file that trusts it.
class TestCertificates {
    QTemporaryDir dir_; // first: the certificates below are made in it

public:
    TestCertificates();

    struct Pair {
        QString certificate, key;
        rpc::ServerSecurity server() const { return {certificate, key, false}; }
        rpc::ClientSecurity client() const { return {certificate, false}; }
    };
    Pair trusted, stranger, elsewhere;
    // Empty when all were made; otherwise what failed.
    QString why;

private:
    Pair make(const QString &name, const QString &address);
};
