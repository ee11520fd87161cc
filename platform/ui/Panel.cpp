/*
 * Hands the focus changes that FocusTracker reports to a panel's handlers, or to the callbacks
 * given for any other widget.
 */
#include "platform/ui/Panel.h"

#include "platform/ui/FocusTracker.h"

namespace ui {

Panel::Panel(QWidget *parent) : QFrame(parent)
{
    FocusTracker::instance().watch(
        this,
        [this] {
            // The handler is looked up when focus moves, so it may be assigned or replaced after
            // construction.
            if (OnEnter)
                OnEnter();
        },
        [this] {
            if (OnExit)
                OnExit();
        });
}

void watchFocus(QWidget *widget, std::function<void()> onEnter, std::function<void()> onExit)
{
    FocusTracker::instance().watch(widget, std::move(onEnter), std::move(onExit));
}

} // namespace ui
