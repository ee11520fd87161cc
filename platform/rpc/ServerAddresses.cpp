/*
 * Tracks which server address of a fixed list is in use, and moves on to the next when a channel
 * reports one unreachable.
 */
#include "platform/rpc/ServerAddresses.h"

namespace rpc {

ServerAddresses::ServerAddresses(QVector<ServerAddress> addresses, MoveLog log)
    : addresses_(std::move(addresses)), log_(std::move(log))
{
}

ServerAddress ServerAddresses::current() const
{
    const std::lock_guard lock(mutex_);
    return addresses_.value(current_);
}

std::optional<ServerAddress> ServerAddresses::after(const ServerAddress &unreachable, const QString &why)
{
    // Counts from the address that failed, not from current_: with A, B and C, two channels that
    // both lose A both get B.
    const int index = int(addresses_.indexOf(unreachable));
    if (index < 0 || addresses_.size() < 2)
        return std::nullopt;
    const int next = (index + 1) % int(addresses_.size());
    bool moved = false;
    {
        const std::lock_guard lock(mutex_);
        moved = current_ != next;
        current_ = next;
    }
    if (moved && log_) // another channel's move to the same address was told already
        log_(unreachable, addresses_[next], why);
    return addresses_[next];
}

} // namespace rpc
