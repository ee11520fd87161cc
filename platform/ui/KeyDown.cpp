/*
 * Attaches an event filter that translates key presses and offers them to a handler before the
 * control sees them.
 */
#include "platform/ui/KeyDown.h"

#include "platform/ui/HandlerGuard.h"
#include "platform/ui/VirtualKey.h"

#include <QKeyEvent>
#include <QWidget>

namespace ui {

namespace {

class KeyDownFilter : public QObject {
public:
    KeyDownFilter(QWidget *control, std::function<void(quint16 &, Qt::KeyboardModifiers)> handler)
        : QObject(control), handler_(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        quint16 code = virtualKey(key);
        // Keys without a virtual-key code go straight to the control, and the handler never hears
        // of them.
        if (code == 0)
            return false;
        // A handler that raises before zeroing the code leaves the key to the control.
        guarded([&] { handler_(code, key->modifiers()); });
        return code == 0;
    }

private:
    std::function<void(quint16 &, Qt::KeyboardModifiers)> handler_;
};

} // namespace

void onKeyDown(QWidget *control, std::function<void(quint16 &, Qt::KeyboardModifiers)> handler)
{
    // The control is the filter's parent and deletes it.
    new KeyDownFilter(control, std::move(handler));
}

} // namespace ui
