#pragma once

#include <QObject>

// Gives the keyboard back when a modal window closes: the window under it (the next modal one,
// or the window it was opened over) becomes active again. A window manager does that itself;
// without one (a kiosk, a virtual display) no window would be active, and keys (Escape, the
// menu shortcuts) would reach nobody until a click. Installed on the application.
class FocusAfterDialogs : public QObject {
    Q_OBJECT
public:
    explicit FocusAfterDialogs(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
