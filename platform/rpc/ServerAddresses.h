#pragma once

#include <QString>
#include <QVector>
#include <functional>
#include <mutex>
#include <optional>

namespace rpc {

struct ServerAddress {
    QString host;
    int port = 0;

    QString text() const { return QStringLiteral("%1:%2").arg(host).arg(port); }
    friend bool operator==(const ServerAddress &, const ServerAddress &) = default;
};

// The addresses of the server instances that serve one database, in the order they are tried,
// shared by every channel of one client: a channel that cannot reach its instance moves to the
// next one, and from then on new channels dial that one first. Thread-safe.
class ServerAddresses {
public:
    // Told of each move of the current address, with the text of the failure that caused it.
    using MoveLog = std::function<void(const ServerAddress &from, const ServerAddress &to, const QString &why)>;

    explicit ServerAddresses(QVector<ServerAddress> addresses, MoveLog log = {});

    // The address a new channel dials first.
    ServerAddress current() const;
    // The address after `unreachable` in the list (the first after the last), which becomes the
    // current one; none when the list holds no other address or does not hold `unreachable`.
    std::optional<ServerAddress> after(const ServerAddress &unreachable, const QString &why);

private:
    const QVector<ServerAddress> addresses_;
    const MoveLog log_;
    mutable std::mutex mutex_;
    int current_ = 0;
};

} // namespace rpc
