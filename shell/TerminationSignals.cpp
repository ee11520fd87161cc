#include "shell/TerminationSignals.h"

#include "host/RunningCalls.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous[std::size(stopSignals)];
int signalPair[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    // Only async-signal-safe work here: one byte for the event loop to find. A full socket means
    // a byte is waiting already.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPair[1], &byte, 1);
    errno = saved;
}

// A signal the process was started ignoring (nohup, a background job) stays ignored.
void installHandler()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(stopSignals); ++i) {
        ::sigaction(stopSignals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN)
            ::sigaction(stopSignals[i], &action, nullptr);
    }
}

void restoreHandlers()
{
    for (size_t i = 0; i < std::size(stopSignals); ++i)
        ::sigaction(stopSignals[i], &previous[i], nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (signalPair[0] >= 0)
        throw std::logic_error("TerminationSignals is installed already");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPair) != 0)
        throw std::runtime_error("Não foi possível preparar a recepção dos sinais de parada (socketpair).");
    notifier_ = new QSocketNotifier(signalPair[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(signalPair[0], bytes, sizeof bytes) > 0) {
        }
        windUp();
    });
    installHandler();
}

TerminationSignals::~TerminationSignals()
{
    restoreHandlers();
    delete notifier_;
    ::close(signalPair[0]);
    ::close(signalPair[1]);
    signalPair[0] = signalPair[1] = -1;
}

void TerminationSignals::windUp()
{
    // A running call has its caller's frames below it: leaving its local loop early would let
    // them go on after the windows they belong to are gone.
    if (host::RunningCalls::count() > 0) {
        host::RunningCalls::whenIdle(this, [this] { windUp(); });
        return;
    }
    // A modal window's caller waits in its own loop; closed, it returns there, and the next step
    // runs once it has. One that refuses to close is left to the quit below.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != closing_) {
        closing_ = modal;
        modal->close();
        QTimer::singleShot(0, this, [this] { windUp(); });
        return;
    }
    quitRequested_ = true;
    QCoreApplication::quit();
}
