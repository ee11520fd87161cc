#include "platform/ui/FocusTracker.h"

#include "platform/ui/ClosingWindow.h"
#include "platform/ui/HandlerGuard.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>

namespace ui {

QWidget *formOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (qobject_cast<QMdiSubWindow *>(p) || p->isWindow())
            return p;
    }
    return nullptr;
}

static bool contains(QWidget *container, QWidget *w)
{
    return w && (w == container || container->isAncestorOf(w));
}

static int depth(QWidget *w)
{
    int d = 0;
    for (; w; w = w->parentWidget())
        ++d;
    return d;
}

FocusTracker &FocusTracker::instance()
{
    static FocusTracker *tracker = new FocusTracker;
    return *tracker;
}

FocusTracker::FocusTracker()
{
    connect(qApp, &QApplication::focusChanged, this, &FocusTracker::focusChanged);
}

void FocusTracker::watch(QWidget *widget, Handler onEnter, Handler onExit)
{
    watched_.push_back(Watched{++lastId_, widget, widget, std::move(onEnter), std::move(onExit),
                               contains(widget, QApplication::focusWidget())});
    // The handlers go with their widget, while the code that made them is still loaded.
    connect(widget, &QObject::destroyed, this, [this](QObject *gone) { forget(gone); });
}

void FocusTracker::forget(QObject *gone)
{
    for (Watched &w : watched_)
        if (w.raw == gone) {
            w.raw = nullptr;
            w.onEnter = nullptr;
            w.onExit = nullptr;
        }
    if (!dispatching_)
        watched_.erase(std::remove_if(watched_.begin(), watched_.end(), [](const Watched &w) { return !w.raw; }),
                       watched_.end());
}

void FocusTracker::focusChanged(QWidget *old, QWidget *now)
{
    if (dispatching_)
        return; // a handler moved the focus: dispatch() follows it when the handler returns
    watched_.erase(std::remove_if(watched_.begin(), watched_.end(), [](const Watched &w) { return !w.raw; }),
                   watched_.end());
    if (!now || formOf(now) == now)
        return; // no control has the focus now (the window frame took it): nothing entered or left
    if ((old && !handlersMayRun(old)) || !handlersMayRun(now)) {
        // The focus leaves a form that is closing or hiding, or lands in one (a late
        // activation): no enter and exit for that.
        resync();
        return;
    }
    dispatch(old, now);
}

// Runs one handler; false when it raised. A silent abort shows nothing, anything else is shown.
static bool runHandler(const FocusTracker::Handler &h)
{
    if (!h)
        return true;
    bool ok = false;
    guarded([&] {
        h();
        ok = true;
    });
    return ok;
}

void FocusTracker::dispatch(QWidget *old, QWidget *now)
{
    QWidget *form = formOf(now);
    // Every watch of a widget is raised, so entries are taken by their id: handlers may add
    // watches meanwhile.
    std::vector<std::pair<int, int>> exits, enters; // depth, id
    for (const Watched &w : watched_) {
        if (!w.widget || formOf(w.widget) != form)
            continue;
        const bool inside = contains(w.widget, now);
        if (w.inside && !inside)
            exits.emplace_back(depth(w.widget), w.id);
        else if (!w.inside && inside)
            enters.emplace_back(depth(w.widget), w.id);
    }
    std::stable_sort(exits.begin(), exits.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::stable_sort(enters.begin(), enters.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    QPointer<QWidget> previous(old), target(now);
    dispatching_ = true;
    const auto fire = [&](int id, bool entering) {
        const auto it = std::find_if(watched_.begin(), watched_.end(), [&](const Watched &w) { return w.id == id; });
        if (it == watched_.end() || !it->widget)
            return true;
        it->inside = entering;
        const Handler h = entering ? it->onEnter : it->onExit;
        return runHandler(h);
    };
    bool stop = false;
    for (const auto &[d, id] : exits) {
        if (!fire(id, false)) {
            // A failed exit keeps the focus where it was, unless the handler placed it itself.
            if (QApplication::focusWidget() == target && previous)
                previous->setFocus(Qt::OtherFocusReason);
            stop = true;
        }
        if (stop || QApplication::focusWidget() != target)
            break;
    }
    if (!stop && QApplication::focusWidget() == target)
        for (const auto &[d, id] : enters)
            if (!fire(id, true) || QApplication::focusWidget() != target)
                break;
    dispatching_ = false;
    resync();
}

void FocusTracker::resync()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    QWidget *form = formOf(focus);
    for (Watched &w : watched_)
        if (w.widget && formOf(w.widget) == form)
            w.inside = contains(w.widget, focus);
}

} // namespace ui
