#pragma once

#include <QMutex>
#include <QString>
#include <functional>

namespace rpc {

// How grave a line of the server's log is, as the syslog priorities that journald reads from a
// line's "<n>" prefix (sd-daemon's convention): `journalctl -p err` then shows the errors alone.
enum class Severity { Error = 3, Warning = 4, Info = 6 };

// Writes one line of the log to standard error, whole, after the prefix of its severity. A
// terminal gets the line without it: there a person reads it, not journald.
void writeLogLine(Severity severity, const QString &text);

// The server's log: one line per call, and the details of every internal fault under the
// incident id that its caller was given. Lines go to standard error unless a sink is set (which
// gets them with their prefix); each is written whole, also when calls end on several threads at
// once.
//
// A call line holds the time (UTC), the incident id, the operator, the module, the method, the
// duration and the outcome: "OK", "RECUSADO" for a refusal inside the reply envelope, or the
// status name of a failed call ("UNAUTHENTICATED", "INTERNAL"...). Never an argument value, a
// password or a token; names that come from the caller are quoted as refusals quote them. A call
// answered is Info, one refused (in the envelope or by its status) a Warning, an internal fault
// (its call line and its details) an Error.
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
    void write(Severity severity, const QString &text);

    QMutex mutex_;
    Sink sink_;
};

} // namespace rpc
