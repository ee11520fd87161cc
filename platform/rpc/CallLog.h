#pragma once

#include <QMutex>
#include <QString>
#include <functional>

namespace rpc {

// The server's log: one line per call, and the details of every internal fault under the
// incident id that its caller was given. Lines go to standard error unless a sink is set; each
// is written whole, also when calls end on several threads at once.
//
// A call line holds the time (UTC), the incident id, the operator, the module, the method, the
// duration and the outcome: "OK", "RECUSADO" for a refusal inside the reply envelope, or the
// status name of a failed call ("UNAUTHENTICATED", "INTERNAL"...). Never an argument value, a
// password or a token; names that come from the caller are quoted as refusals quote them.
class CallLog {
public:
    using Sink = std::function<void(const QString &line)>;

    struct Entry {
        QString incident;
        QString operatorCode;
        QString module;
        QString method;
        qint64 micros = 0;
        QString outcome;
    };

    void setSink(Sink sink);

    void call(const Entry &entry);
    // The details of an internal fault (driver message, what failed), for the server's log only.
    void fault(const QString &incident, const QString &where, const QString &details);

    // A new incident id: 16 hexadecimal characters, random.
    static QString newIncidentId();

private:
    void write(const QString &line);

    QMutex mutex_;
    Sink sink_;
};

} // namespace rpc
