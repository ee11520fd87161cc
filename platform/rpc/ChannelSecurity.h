#pragma once

#include <QString>

namespace rpc {

// How a channel to the application server is protected. TLS unless `insecure` is set; plain
// text is allowed only between the two ends of one machine (a loopback address), because
// passwords and session tokens cross the channel.

// The client's side: `caFile` (PEM) holds the certificates of the authorities that may sign the
// server's certificate; a server whose certificate they do not sign, or whose certificate names
// another host than the one dialled, is refused.
struct ClientSecurity {
    QString caFile;
    bool insecure = false;

    static ClientSecurity plainText() { return {QString(), true}; }
};

// The server's side: its certificate chain and private key (PEM files).
struct ServerSecurity {
    QString certificateFile;
    QString keyFile;
    bool insecure = false;

    static ServerSecurity plainText() { return {QString(), QString(), true}; }
};

// True for "localhost" and the loopback addresses (127.0.0.0/8, ::1, in brackets or not).
bool isLoopbackHost(const QString &host);

// The content of a PEM file named by a TLS setting; throws WireError naming the setting when
// the file cannot be read or is empty.
std::string readPemFile(const QString &file, const QString &what);

} // namespace rpc
