/*
 * Keeps the closing mark as a dynamic property on the window, where the check finds it from any
 * widget inside.
 */
#include "platform/ui/ClosingWindow.h"

#include <QVariant>
#include <QWidget>

namespace ui {

static const char *const closingProperty = "windowClosing";

void setClosing(QWidget *window, bool closing)
{
    window->setProperty(closingProperty, closing);
}

bool handlersMayRun(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    // parentWidget() goes on past a window to its owner, so a closing window also silences the
    // dialogs it owns.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property(closingProperty).toBool())
            return false;
    return true;
}

} // namespace ui
