#pragma once

#include <QFrame>
#include <functional>

namespace ui {

// A container that raises OnEnter and OnExit when the keyboard focus moves into or out of it
// (see FocusTracker for the exact rules).
class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget *parent = nullptr);

    std::function<void()> OnEnter;
    std::function<void()> OnExit;
};

// The same enter and exit events for any widget, an edit for instance.
void watchFocus(QWidget *widget, std::function<void()> onEnter, std::function<void()> onExit);

} // namespace ui
