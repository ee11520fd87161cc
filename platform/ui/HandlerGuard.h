#pragma once

#include "platform/dataset/SilentAbort.h"

#include <QString>
#include <exception>
#include <functional>

namespace ui {

// Where an error raised inside an event handler is shown: the host's general error display.
using ErrorDisplay = std::function<void(const QString &message)>;
void setErrorDisplay(ErrorDisplay display);
void showError(const QString &message);

// The operator-facing text of an exception (product errors carry UTF-8 texts).
QString errorText(const std::exception &e);

// Runs a handler so that no exception ever reaches Qt: the silent abort is dropped, any other
// exception goes to the error display with its message.
template <typename F> void guarded(F &&handler) noexcept
{
    try {
        handler();
    } catch (const ds::SilentAbort &) {
    } catch (const std::exception &e) {
        showError(errorText(e));
    } catch (...) {
        showError(QStringLiteral("Erro inesperado."));
    }
}

} // namespace ui
