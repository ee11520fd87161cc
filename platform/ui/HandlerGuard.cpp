/*
 * Holds the process-wide error display and falls back to the debug log without one.
 */
#include "platform/ui/HandlerGuard.h"

#include <QDebug>

namespace ui {

static ErrorDisplay &display()
{
    static ErrorDisplay d;
    return d;
}

void setErrorDisplay(ErrorDisplay d)
{
    display() = std::move(d);
}

void showError(const QString &message)
{
    // guarded() calls this from its catch blocks and is noexcept, so an exception escaping here
    // would end the program.
    try {
        if (display())
            display()(message);
        else
            qWarning().noquote() << message;
    } catch (...) {
        qWarning().noquote() << message;
    }
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace ui
