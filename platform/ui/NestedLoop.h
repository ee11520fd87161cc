#pragma once

#include <functional>

class QObject;
class QWidget;

namespace ui {

// A screen's window: code of its handlers may lie on the stack below any nested event loop. While
// a loop entered through runNested() runs, releasing such a window (deleteLater, a close with
// WA_DeleteOnClose) waits, together with the MDI child window around it, until the outermost of
// those loops has returned; the window is released then. Destroying it outright stays the
// caller's own business.
void keepAliveInNestedLoops(QWidget *window);

// Counts a nested loop, or a nested round of event processing, for its lifetime: the marked
// windows released meanwhile are held until the last one ends.
class NestedLoopScope {
public:
    NestedLoopScope();
    ~NestedLoopScope();
    NestedLoopScope(const NestedLoopScope &) = delete;
    NestedLoopScope &operator=(const NestedLoopScope &) = delete;

    static int depth();
};

// Every nested event loop of the host and its screens (a server call's wait, a message box, a
// dialog) is entered here: `exec` runs it (QEventLoop::exec, QDialog::exec) inside a
// NestedLoopScope and its result is returned. When `subject`, the object whose code waits for
// the loop (a window run modally by its own exec), was destroyed all the same meanwhile,
// ds::SilentAbort is raised instead, so that the caller unwinds without touching it; the handler
// guards drop it. A dialog on the caller's stack belongs to a window that outlives it (the main
// window) or to a screen, which the hold above keeps.
int runNested(const QObject *subject, const std::function<int()> &exec);

} // namespace ui
