/*
 * Counts passes through one named point and ends the process when the count reaches the number set
 * in the environment.
 */
#include "appserver/FaultPoint.h"

#ifdef FAULT_POINTS

#include <QByteArray>
#include <atomic>
#include <cstdlib>

namespace appserver {

namespace {

struct Fault {
    QByteArray point;
    long long at = 0;
    std::atomic<long long> passed{0};

    Fault()
    {
        const QByteArray setting = qgetenv("APPSERVER_FAULT");
        const int colon = setting.lastIndexOf(':');
        if (colon > 0) {
            point = setting.left(colon);
            at = setting.mid(colon + 1).toLongLong();
        }
    }
};

} // namespace

void faultPoint(const char *name)
{
    static Fault fault;
    // Other points' passes are not counted; the atomic increment lets just one thread reach `at`.
    if (fault.at > 0 && fault.point == name && ++fault.passed == fault.at)
        std::_Exit(FaultExitStatus);
}

} // namespace appserver

#endif
