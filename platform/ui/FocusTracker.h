#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QWidget;

namespace ui {

// Raises enter and exit for watched widgets (a panel, or a single edit) when the keyboard focus
// moves into or out of them, within the same form: focus going to another window (a message box,
// the wait animation) or to another form is not an exit, as a form remembers its active control.
//
// Order for one focus move: the exits of the widgets left, innermost first, then the enters of
// the widgets reached, outermost first. An exit handler that raises (a failed validation) cancels
// the move: the focus stays where it was, or where the handler put it. When a handler moves the
// focus itself, the rest of the move is dropped and the watched states follow the focus silently,
// so a panel whose exit handler kept the focus inside is not entered again. The focus leaving a
// form that is closing or hiding, or reaching one that is (see handlersMayRun), raises nothing,
// and neither does the focus landing on a form's own frame (an MDI child window's border): only
// moves between controls count. A widget may be watched more than once; every watch is raised.
class FocusTracker : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    static FocusTracker &instance();

    void watch(QWidget *widget, Handler onEnter, Handler onExit);

private:
    FocusTracker();
    void focusChanged(QWidget *old, QWidget *now);
    void dispatch(QWidget *old, QWidget *now);
    void resync();

    void forget(QObject *gone);

    struct Watched {
        int id;
        QPointer<QWidget> widget;
        QWidget *raw; // null once the widget is gone
        Handler onEnter, onExit;
        bool inside = false;
    };
    std::vector<Watched> watched_;
    bool dispatching_ = false;
    int lastId_ = 0;
};

// The form a widget belongs to: its MDI child window, or its top-level window.
QWidget *formOf(QWidget *widget);

} // namespace ui
