// Crashes on purpose once the shell's crash report is installed: crashprobe KIND FOLDER, KIND one
// of segv (a write through a null pointer), abort, bus, fpe, ill (the signal raised).
#include "host/CrashNotes.h"
#include "shell/CrashReport.h"

#include <QString>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((noinline)) void crashOnPurpose(const char *kind)
{
    if (std::strcmp(kind, "segv") == 0) {
        int *volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(kind, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(kind, "bus") == 0) {
        std::raise(SIGBUS);
    } else if (std::strcmp(kind, "fpe") == 0) {
        std::raise(SIGFPE);
    } else if (std::strcmp(kind, "ill") == 0) {
        std::raise(SIGILL);
    }
}

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    installCrashReport(QString::fromLocal8Bit(argv[2]));
    host::noteForCrash(host::CrashNote::Screen, QStringLiteral("QMV31510"));
    host::noteForCrash(host::CrashNote::ServerCall, QStringLiteral("QMV31500.rdmAprovCardMatr.getParâmetros"));
    crashOnPurpose(argv[1]);
    return 0;
}
