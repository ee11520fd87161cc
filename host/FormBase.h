#pragma once

#include "host/CloseAction.h"
#include "host/HostError.h"
#include "host/TMessages.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace host {

// What the two base forms share: building the window from the screen's layout and message table
// and finding the controls by name.
class FormBase {
public:
    TMessages msgPadrao;

    // The control of the layout with that name and class; HostError names a missing one.
    template <typename T> T *control(const QString &name) const
    {
        T *c = root_ ? root_->findChild<T *>(name) : nullptr;
        if (!c)
            throw HostError(QStringLiteral("O leiaute não tem o controle '%1'.").arg(name));
        return c;
    }

protected:
    // Runs the screen's close handler inside the handler guard and applies its decision to the
    // window: false for caNone (the window stays open); for caFree the window, and the MDI child
    // window around it, are released once closed. While a server call runs the window stays
    // open and the handler does not run. The window is closing (ui::setClosing) while the
    // handler runs, and for good once released: its other handlers no longer run.
    static bool applyCloseHandler(QWidget *window, const std::function<void(CloseAction &)> &handler);

    // Loads layout and messages of the screen into `window`, whose size and title the layout's
    // root gives, and keeps the window alive in nested loops (ui::keepAliveInNestedLoops).
    // Throws HostError (nothing is shown) when either cannot be read.
    void loadScreen(QWidget *window, const QString &screenCode, const QString &layoutFile, const QString &messagesFile);

    QWidget *root_ = nullptr;
};

} // namespace host
