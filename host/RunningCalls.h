#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace host {

// The server calls whose reply the user-interface thread is waiting for in a local loop (nested
// loops count each). While one runs, its caller's frames are on the stack: nothing may destroy
// the window that made it or unload the package that holds its code. The keys and clicks that
// arrive meanwhile are discarded, never replayed once the call returns: the operator could not
// see what they would act on. Only a window registered as a call's cancel control (the progress
// dialog of a fetch made of several calls) hears its input meanwhile: a Cancel it takes during
// a call is acted on once that call returns.
class RunningCalls : public QObject {
    Q_OBJECT
public:
    static RunningCalls &instance();
    static int count();

    // True, after telling the operator to wait, when a call is running: a window must not close
    // then, since the call's caller may be one of its handlers.
    static bool refuseClose();

    // Runs `then` from the event loop once no call is running, unless `context` is gone by then.
    static void whenIdle(QObject *context, std::function<void()> then);

    // Counts one call for its lifetime.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };

    // For its lifetime, the keys and clicks meant for `control` (a window holding nothing but a
    // way to cancel the work the calls do) or its children reach it while calls run.
    class CancelControl {
    public:
        explicit CancelControl(QWidget *control);
        ~CancelControl();
        CancelControl(const CancelControl &) = delete;
        CancelControl &operator=(const CancelControl &) = delete;

    private:
        QPointer<QWidget> control_;
    };

signals:
    // The last running call returned.
    void idle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool forCancelControl(QObject *receiver) const;

    int count_ = 0;
    QList<QPointer<QWidget>> cancelControls_;
};

} // namespace host
