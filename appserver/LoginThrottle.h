#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>

namespace appserver {

// How repeated login failures are slowed down and then refused.
struct LoginLimits {
    int slowAfter = 3;           // an operator's failures before each further attempt waits
    int pauseStepMs = 1000;      // the wait grows by this much per failure beyond slowAfter
    int maxPauseMs = 4000;       // and never exceeds this
    int operatorLockAfter = 5;   // failures that refuse an operator's logins for lockSeconds
    int peerLockAfter = 20;      // failures from one address, whatever the operators, that refuse it
    int lockSeconds = 15 * 60;   // how long a refusal lasts
    int forgetSeconds = 15 * 60; // failures this old no longer count
};

// Login failures per operator code and per caller address, kept in this server instance's
// memory. A refused operator or address is refused before its password is looked at (the
// right password included) until the refusal ends; a success forgets the operator's failures.
// Thread-safe; the waits happen outside the lock.
class LoginThrottle {
public:
    LoginLimits limits;
    std::function<qint64()> clockMs;   // milliseconds since the epoch (tests set it)
    std::function<void(int ms)> pause; // waits (tests record it)

    LoginThrottle();

    // Called before the password is checked: throws rpc::LoginRefused ("Muitas tentativas…")
    // while the operator or the address is refused; waits as the operator's failures say.
    void admit(const QString &operatorCode, const QString &peer);
    void failed(const QString &operatorCode, const QString &peer);
    void succeeded(const QString &operatorCode);

private:
    struct Failures {
        int count = 0;
        qint64 lastMs = 0;
        qint64 lockedUntilMs = 0;
    };
    // The failures of a key as they stand now (forgotten when old, reset when a refusal ended).
    Failures &current(QHash<QString, Failures> &table, const QString &key, qint64 now);
    void count(QHash<QString, Failures> &table, const QString &key, int lockAfter, qint64 now);

    QMutex mutex_;
    QHash<QString, Failures> operators_;
    QHash<QString, Failures> peers_;
};

} // namespace appserver
