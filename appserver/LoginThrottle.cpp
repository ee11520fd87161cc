/*
 * Slows down and then refuses logins after repeated failures, using one table per operator code
 * and one per address. A login attempt calls admit() first, then failed() or succeeded() with the
 * outcome. Both tables share one mutex and are read through current(), which clears outdated
 * entries on access.
 */
#include "appserver/LoginThrottle.h"

#include "platform/rpc/ServerModules.h"

#include <QDateTime>
#include <QThread>
#include <cmath>

namespace appserver {

// Entries beyond this are dropped when old, so that a flood of invented codes stays bounded.
static constexpr int MaxTrackedKeys = 10000;

LoginThrottle::LoginThrottle()
    : clockMs([] { return QDateTime::currentMSecsSinceEpoch(); }), pause([](int ms) { QThread::msleep(ms); })
{
}

LoginThrottle::Failures &LoginThrottle::current(QHash<QString, Failures> &table, const QString &key, qint64 now)
{
    if (table.size() > MaxTrackedKeys)
        table.removeIf([&](const auto &e) {
            // An entry whose refusal still runs is kept, however many keys there are.
            return e.value().lockedUntilMs < now && now - e.value().lastMs > limits.forgetSeconds * 1000LL;
        });
    Failures &f = table[key];
    const bool refusalEnded = f.lockedUntilMs != 0 && f.lockedUntilMs <= now;
    if (refusalEnded || (f.lockedUntilMs == 0 && now - f.lastMs > limits.forgetSeconds * 1000LL))
        f = Failures{};
    return f;
}

void LoginThrottle::admit(const QString &operatorCode, const QString &peer, std::optional<qint64> storedRefusalEndMs)
{
    int waitMs = 0;
    {
        QMutexLocker lock(&mutex_);
        const qint64 now = clockMs();
        const qint64 operatorUntil = current(operators_, operatorCode, now).lockedUntilMs;
        // A stored end replaces the one in memory even when it is 0; the address's refusal applies
        // either way.
        const qint64 until =
            std::max(storedRefusalEndMs.value_or(operatorUntil), current(peers_, peer, now).lockedUntilMs);
        if (until > now) {
            // Rounded up: 61 seconds left are announced as 2 minutes.
            const int minutes = int(std::ceil(double(until - now) / 60000.0));
            throw rpc::LoginRefused(
                QStringLiteral("Muitas tentativas de login sem sucesso: o acesso está bloqueado por %1 minuto(s). "
                               "Tente novamente mais tarde.")
                    .arg(minutes));
        }
        // With the default limits, 2 failures cause no wait, 3 wait 1 second and 4 wait 2 seconds.
        const int beyond = operators_[operatorCode].count - limits.slowAfter + 1;
        if (beyond > 0)
            waitMs = std::min(limits.maxPauseMs, beyond * limits.pauseStepMs);
    }
    if (waitMs > 0)
        pause(waitMs);
}

qint64 LoginThrottle::count(QHash<QString, Failures> &table, const QString &key, int lockAfter, qint64 now)
{
    Failures &f = current(table, key, now);
    f.count += 1;
    f.lastMs = now;
    if (f.count < lockAfter)
        return 0;
    // Only the count is cleared; current() resets the whole entry once the refusal has ended.
    f.count = 0;
    f.lockedUntilMs = now + limits.lockSeconds * 1000LL;
    return f.lockedUntilMs;
}

qint64 LoginThrottle::failed(const QString &operatorCode, const QString &peer)
{
    QMutexLocker lock(&mutex_);
    const qint64 now = clockMs();
    // The address's result is dropped, as the caller is told only of the operator's refusal.
    count(peers_, peer, limits.peerLockAfter, now);
    return count(operators_, operatorCode, limits.operatorLockAfter, now);
}

void LoginThrottle::succeeded(const QString &operatorCode)
{
    QMutexLocker lock(&mutex_);
    // The address keeps its failures, so one good login does not clear its count.
    operators_.remove(operatorCode);
}

} // namespace appserver
