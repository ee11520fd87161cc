#pragma once

#include <QString>

// What the server tells the service manager that started it (a systemd unit of Type=notify).
// Each call does nothing when no manager listens (NOTIFY_SOCKET unset), so the server behaves
// the same started by hand, by the tests or by the demo.
namespace appserver {

// The server listens: the manager starts the units ordered after it and shows `status` in
// `systemctl status`.
void notifyReady(const QString &status);

// The server begins to stop (on SIGTERM or SIGINT): the manager shows the unit as stopping from
// here. Called from the signal handler: one datagram on a socket of its own, nothing else.
void notifyStopping();

} // namespace appserver
