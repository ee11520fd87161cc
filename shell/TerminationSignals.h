#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

// Ends the application as the operator's own exit does when the process is asked to stop
// (SIGTERM, SIGINT, SIGHUP): the open modal windows are closed, innermost first, through their
// close handlers, and the main event loop is left, so that the code after it runs (the screens
// closed, the packages unloaded, the session logged out). A server call that is running is waited
// for first. The signal handler only writes a byte to a socket pair; the rest runs on the
// user-interface thread. A signal that the process was started ignoring (nohup) stays ignored.
// One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Whether the application was told to quit: true also when that happened before its main
    // event loop ran (a stop during start-up), which would then never return.
    bool quitRequested() const { return quitRequested_; }

private:
    void windUp();

    QSocketNotifier *notifier_;
    QPointer<QWidget> closing_; // the modal window last asked to close
    bool quitRequested_ = false;
};
