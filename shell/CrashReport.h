#pragma once

#include <QString>

// The shell's report of its own crash. Once installed, a SIGSEGV, SIGABRT, SIGBUS, SIGFPE or SIGILL
// writes a short report (the signal, the last screen opened and the last server call, see
// host::noteForCrash, and the call stack) to standard error and to crash-<pid>.txt in `folder`,
// then ends the process by the signal's default action, as if nothing had caught it. The handler
// allocates nothing: the file's name and the texts are prepared here.
void installCrashReport(const QString &folder);

// Where the user's crash reports go: $XDG_STATE_HOME/menuapproval, or ~/.local/state/menuapproval
// without it.
QString crashReportFolder();
