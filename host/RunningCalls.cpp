/*
 * Counts the server calls in progress and blocks the operator's input meanwhile. The first Scope
 * installs the application-wide event filter; the last removes it and emits idle, which releases
 * the work that whenIdle put off. The filter asks forCancelControl which input may still pass. One
 * static instance holds this state without locking, so it is for the user-interface thread alone.
 */
#include "host/RunningCalls.h"

#include "host/HostServices.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace host {

RunningCalls &RunningCalls::instance()
{
    static RunningCalls calls;
    return calls;
}

int RunningCalls::count()
{
    return instance().count_;
}

bool RunningCalls::refuseClose()
{
    if (count() == 0)
        return false;
    theHost().messageDlg(QStringLiteral("Aguarde o fim da operação em andamento para fechar."), MsgDlgType::Information,
                         mbOK, 0);
    return true;
}

void RunningCalls::whenIdle(QObject *context, std::function<void()> then)
{
    // Queued in both cases: the caller's own frames, and the call's, are gone when it runs.
    if (count() == 0) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    // Single-shot, or `then` would run again each time the calls end.
    connect(&instance(), &RunningCalls::idle, context, std::move(then),
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

bool RunningCalls::forCancelControl(QObject *receiver) const
{
    // Input reaches a window first, then the widget under it: the window of a control lets it on,
    // the widget itself must be the control or inside it.
    auto *widget = qobject_cast<QWidget *>(receiver);
    auto *window = qobject_cast<QWindow *>(receiver);
    for (const QPointer<QWidget> &control : cancelControls_) {
        if (!control)
            continue;
        if (widget && (widget == control || control->isAncestorOf(widget)))
            return true;
        // `window` is tested first: a control with no native window has a null handle, which would
        // equal the null of a receiver that is no window.
        if (window && control->window()->windowHandle() == window)
            return true;
    }
    return false;
}

bool RunningCalls::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true discards the event. Types not listed, such as paints and timers, pass, so
    // windows still redraw during a call. Shortcuts are listed because Qt delivers them as events
    // of their own.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return count_ > 0 && !forCancelControl(watched);
    default:
        return false;
    }
}

RunningCalls::Scope::Scope()
{
    RunningCalls &calls = instance();
    // Only the step from 0 to 1 installs the filter; a nested Scope just counts.
    if (calls.count_++ == 0 && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(&calls);
}

RunningCalls::Scope::~Scope()
{
    RunningCalls &calls = instance();
    if (--calls.count_ == 0) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(&calls);
        emit calls.idle();
    }
}

RunningCalls::CancelControl::CancelControl(QWidget *control) : control_(control)
{
    instance().cancelControls_.append(control_);
}

RunningCalls::CancelControl::~CancelControl()
{
    // Removes one entry only, so a control registered twice stays registered until the second
    // object ends.
    instance().cancelControls_.removeOne(control_);
}

} // namespace host
