#pragma once

// The shell driven by the keyboard as an operator drives it: each key goes to whatever takes the
// keys when it is pressed, and modal windows are answered once they are up and active.

#include "host/RunningCalls.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <functional>

// A key typed reaches the application after the window system's events already queued (the
// activation of a window just shown, or handed back), so the keyboard is looked at once they
// are in: while no shown window is active, or the focus is still in another window, a key of
// the operator's would wait.
inline void keyboardSettles()
{
    if (!QTest::qWaitFor(
            [] {
                const QWidget *active = QApplication::activeWindow();
                const QWidget *focus = QApplication::focusWidget();
                return QApplication::activePopupWidget() ||
                       (active && active->isVisible() && (!focus || focus->window() == active));
            },
            10000))
        qWarning("no window takes the keys");
}

// What takes the keys now: an open menu, else the focused control, else the active window.
inline QWidget *keyboard()
{
    keyboardSettles();
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyboard(), key, modifiers);
}

// Each character to whatever takes the keys when it is typed (the grid's first key opens its
// editor, which takes the rest).
inline void type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClicks(keyboard(), QString(c));
}

inline QString focused()
{
    keyboardSettles();
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString("<nothing>");
}

// Answers the next modal window (a lookup, a question) with `answer`, once no server call waits
// any more (while one waits the operator cannot act) and the window is active, the keyboard in
// it (the window manager's part: it is asked to be). With `kind`, only a window of that class
// (one opened over another modal window, say) is answered.
class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(QWidget *)> answer, const char *kind = "QWidget")
        : answer_(std::move(answer))
    {
        connect(&timer_, &QTimer::timeout, this, [this, kind] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->inherits(kind) || host::RunningCalls::count() > 0 || done_)
                return;
            if (QApplication::activeWindow() != modal) {
                modal->activateWindow();
                return;
            }
            done_ = true;
            timer_.stop();
            answer_(modal);
        });
        timer_.start(10);
    }
    bool answered() const { return done_; }

private:
    std::function<void(QWidget *)> answer_;
    QTimer timer_;
    bool done_ = false;
};
