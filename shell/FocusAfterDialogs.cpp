/*
 * Watches the application's events for a modal window being hidden and, once that is done,
 * activates the window that should have the keyboard next. It never consumes an event.
 */
#include "shell/FocusAfterDialogs.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

FocusAfterDialogs::FocusAfterDialogs(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool FocusAfterDialogs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Hide || !watched->isWidgetType())
        return false;
    auto *closed = static_cast<QWidget *>(watched);
    if (!closed->isWindow() || !closed->isModal())
        return false;
    // A QPointer, because the window underneath may be destroyed before the timer fires; it then
    // reads as null and nothing is activated.
    const QPointer<QWidget> under = closed->parentWidget() ? closed->parentWidget()->window() : nullptr;
    // Once the hiding is done: a window that took the activation meanwhile keeps it.
    QTimer::singleShot(0, this, [under] {
        const QWidget *active = QApplication::activeWindow();
        if (active && active->isVisible())
            return;
        QWidget *next = QApplication::activeModalWidget();
        if (!next)
            next = under;
        if (next && next->isVisible())
            next->activateWindow();
    });
    return false;
}
