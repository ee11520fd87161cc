#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>
#include <optional>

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

// Login failures per operator code and per caller address, counted in this server instance's
// memory. A refused operator or address is refused before its password is looked at (the
// right password included) until the refusal ends; a success forgets the operator's failures.
// The refusal of an operator who exists is the one his row stores (the caller writes there the
// end that failed() returns), so that every instance sees it and a new password lifts it; that of
// an unknown code lives here, and looks the same. Thread-safe; the waits happen outside the lock.
class LoginThrottle {
public:
    LoginLimits limits;
    std::function<qint64()> clockMs;   // milliseconds since the epoch (tests set it)
    std::function<void(int ms)> pause; // waits (tests record it)

    LoginThrottle();

    // Called before the password is checked: throws rpc::LoginRefused ("Muitas tentativas…")
    // while the operator or the address is refused; waits as the operator's failures say.
    // `storedRefusalEndMs` is the end of the refusal that a known operator's row stores (0 for
    // none), nullopt for an unknown code.
    void admit(const QString &operatorCode, const QString &peer, std::optional<qint64> storedRefusalEndMs);
    // Counts a failure; returns the end of the operator's refusal when this failure starts one,
    // else 0. Counting starts again from zero once a refusal starts.
    qint64 failed(const QString &operatorCode, const QString &peer);
    void succeeded(const QString &operatorCode);

private:
    struct Failures {
        int count = 0;
        qint64 lastMs = 0;
        qint64 lockedUntilMs = 0;
    };
    // The failures of a key as they stand now (forgotten when old, reset when a refusal ended).
    Failures &current(QHash<QString, Failures> &table, const QString &key, qint64 now);
    // Returns the end of the refusal this failure starts, 0 when it starts none.
    qint64 count(QHash<QString, Failures> &table, const QString &key, int lockAfter, qint64 now);

    QMutex mutex_;
    QHash<QString, Failures> operators_;
    QHash<QString, Failures> peers_;
};

} // namespace appserver
