#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace host {

// The server calls whose reply the user-interface thread is waiting for in a local loop (nested
// loops count each). While one runs, its caller's frames are on the stack: nothing may destroy
// the window that made it or unload the package that holds its code. The keys and clicks that
// arrive meanwhile are discarded, never replayed once the call returns: the operator could not
// see what they would act on.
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

signals:
    // The last running call returned.
    void idle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int count_ = 0;
};

} // namespace host
