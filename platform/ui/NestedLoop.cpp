/*
 * Postpones the deletion of marked windows while nested event loops run, so code waiting on such a
 * loop does not return into a destroyed window. Scopes are counted in one shared HeldReleases,
 * which filters the application's events for deferred deletes.
 */
#include "platform/ui/NestedLoop.h"

#include "platform/dataset/SilentAbort.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <utility>

namespace ui {

namespace {

const char *const keepAliveProperty = "keepAliveInNestedLoops";

// The mark may sit on the MDI child window or on the widget inside it, because deleting the frame
// takes its content along.
bool keptAlive(QObject *object)
{
    if (object->property(keepAliveProperty).toBool())
        return true;
    const auto *sub = qobject_cast<QMdiSubWindow *>(object);
    return sub && sub->widget() && sub->widget()->property(keepAliveProperty).toBool();
}

// Takes the deferred deletes of the marked windows while a nested loop runs, and posts them again
// once the last one has ended.
class HeldReleases : public QObject {
public:
    int depth = 0;

    void enter()
    {
        // Only the outermost scope installs the filter. With two scopes open, the first leave()
        // lowers depth to 1 and releases nothing; the second reaches 0.
        if (depth++ == 0 && QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }

    void leave()
    {
        if (--depth > 0)
            return;
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        // The filter is gone by now, so the new deletes go through. Objects destroyed meanwhile
        // have become null and are skipped.
        for (const QPointer<QObject> &object : std::exchange(held_, {}))
            if (object)
                object->deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::DeferredDelete || !keptAlive(watched))
            return false;
        if (!held_.contains(watched))
            held_.append(watched);
        return true;
    }

private:
    QList<QPointer<QObject>> held_;
};

HeldReleases &releases()
{
    static HeldReleases held;
    return held;
}

} // namespace

void keepAliveInNestedLoops(QWidget *window)
{
    window->setProperty(keepAliveProperty, true);
}

NestedLoopScope::NestedLoopScope()
{
    releases().enter();
}

NestedLoopScope::~NestedLoopScope()
{
    releases().leave();
}

int NestedLoopScope::depth()
{
    return releases().depth;
}

int runNested(const QObject *subject, const std::function<int()> &exec)
{
    const QPointer<const QObject> alive(subject);
    int result = 0;
    {
        // The inner block ends the scope before the subject is checked, also when exec() throws,
        // which keeps the depth balanced.
        const NestedLoopScope scope;
        result = exec();
    }
    // Unwinds callers whose object died during the loop; guarded() drops this exception without a
    // message. A null subject turns the check off.
    if (subject && !alive)
        throw ds::SilentAbort();
    return result;
}

} // namespace ui
