/*
 * Passes state to the service manager as newline-separated assignments; the zero argument keeps
 * NOTIFY_SOCKET set for later calls.
 */
#include "appserver/SystemdNotify.h"

#include <systemd/sd-daemon.h>

namespace appserver {

void notifyReady(const QString &status)
{
    const QByteArray message = "READY=1\nSTATUS=" + status.toUtf8();
    sd_notify(0, message.constData());
}

void notifyStopping()
{
    sd_notify(0, "STOPPING=1");
}

} // namespace appserver
