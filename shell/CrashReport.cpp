/*
 * Writes a crash report from inside a signal handler. installCrashReport does the preparation that
 * is not possible there: it fixes the file name in a static buffer, warms up backtrace and sets up
 * a separate stack. onCrash then takes the call stack once and gives it to writeReport twice, for
 * standard error and for the file, before raising the signal again. The helpers work on caller or
 * stack buffers, because the heap may be damaged or locked at that moment.
 */
#include "shell/CrashReport.h"

#include "host/CrashNotes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal added here also needs a case in signalName, or the report names it "?".
constexpr int caught[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// An empty string means there is no file to write, and the report goes to standard error only.
char reportFile[4096];
// Set while a report is being written. If the reporting itself crashes, the second signal skips
// the report and goes straight to the default action.
volatile sig_atomic_t handling = 0;

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "?";
    }
}

// Calls write directly, since stdio may allocate or wait for a lock the interrupted code holds.
// write may take only part of the text, so the loop goes on from where it stopped and gives up on
// an error.
void put(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

// A number in decimal, into `out` (room for 21 characters).
const char *decimal(unsigned long long value, char *out)
{
    // The digits come out last first: 407 is stored as 7, 0, 4 and then copied in reverse. The do
    // loop makes 0 print as "0". The largest 64-bit value has 20 digits, which leaves room for the
    // terminator.
    char digits[21];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
    return out;
}

void writeReport(int fd, int sig, void *const *frames, int frameCount)
{
    // One buffer serves all three numbers, so each must be written before the next is formatted.
    char number[21];
    put(fd, "\nO programa terminou por um erro interno (sinal ");
    put(fd, decimal(unsigned(sig), number));
    put(fd, ", ");
    put(fd, signalName(sig));
    put(fd, ").\nHora (segundos desde 1970, UTC): ");
    put(fd, decimal(static_cast<unsigned long long>(std::time(nullptr)), number));
    put(fd, "\nProcesso: ");
    put(fd, decimal(unsigned(::getpid()), number));
    put(fd, "\nÚltima tela aberta: ");
    put(fd, host::crashNote(host::CrashNote::Screen));
    put(fd, "\nÚltima chamada ao servidor: ");
    put(fd, host::crashNote(host::CrashNote::ServerCall));
    put(fd, "\nPilha de chamadas:\n");
    backtrace_symbols_fd(frames, frameCount, fd);
}

void onCrash(int sig)
{
    if (!handling) {
        handling = 1;
        void *frames[64];
        const int count = backtrace(frames, 64);
        // Standard error comes first, so the report is out even if the file cannot be opened.
        writeReport(STDERR_FILENO, sig, frames, count);
        if (reportFile[0]) {
            const int fd = ::open(reportFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                writeReport(fd, sig, frames, count);
                ::close(fd);
            }
            put(STDERR_FILENO, "Relatório gravado em ");
            put(STDERR_FILENO, reportFile);
            put(STDERR_FILENO, "\n");
        }
    }
    // The handler was reset when it ran (SA_RESETHAND) and the signal is not blocked inside it
    // (SA_NODEFER): raised again, it ends the process by its default action.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

QString crashReportFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative XDG_STATE_HOME is not an absolute path, so both fall back to the home
    // folder.
    const QString base = QDir::isAbsolutePath(state) ? state : QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(base).filePath(QStringLiteral("menuapproval"));
}

void installCrashReport(const QString &folder)
{
    reportFile[0] = '\0';
    if (QDir().mkpath(folder)) {
        const QByteArray file =
            QFile::encodeName(QDir(folder).filePath(QStringLiteral("crash-%1.txt").arg(::getpid())));
        // The copy includes the terminating zero: a name of 4095 bytes just fits, and a longer one
        // leaves reportFile empty rather than cut short.
        if (file.size() < int(sizeof reportFile))
            std::memcpy(reportFile, file.constData(), size_t(file.size()) + 1);
    }
    // The first backtrace loads the unwinder, which allocates: done here, not in the handler.
    void *frame[1];
    backtrace(frame, 1);
    // A stack of its own, so that a stack overflow is reported too.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    for (int sig : caught)
        sigaction(sig, &action, nullptr);
}
