#pragma once

class QWidget;

namespace ui {

// A window is closing from the moment its close handler starts: for good once the handler
// released it, until the handler returns when it kept the window open or only hid it.
void setClosing(QWidget *window, bool closing);

// False when `widget` is hidden or lies in a window that is closing. An event that reaches it
// then (an activation the window system delivers late, the focus of a window being torn down, a
// timer) is stale: no handler bound to the window runs for it.
bool handlersMayRun(const QWidget *widget);

} // namespace ui
