/*
 * Builds a screen's window from its message table and layout, and applies its close handler's
 * decision. loadScreen sets root_, which control() searches, so it must run before controls are
 * looked up.
 */
#include "host/FormBase.h"

#include "host/FormLoader.h"
#include "host/RunningCalls.h"
#include "platform/ui/ClosingWindow.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/NestedLoop.h"

#include <QMdiSubWindow>
#include <QVBoxLayout>

namespace host {

bool FormBase::applyCloseHandler(QWidget *window, const std::function<void(CloseAction &)> &handler)
{
    if (RunningCalls::refuseClose())
        return false;
    // Stands if the handler leaves the action alone: the window may close, without being marked
    // for deletion.
    CloseAction action = CloseAction::caHide;
    ui::setClosing(window, true);
    ui::guarded([&] { handler(action); });
    if (action != CloseAction::caFree)
        ui::setClosing(window, false); // kept open, or hidden to be shown again
    if (action == CloseAction::caNone)
        return false;
    if (action == CloseAction::caFree) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
            sub->setAttribute(Qt::WA_DeleteOnClose);
    }
    return true;
}

void FormBase::loadScreen(QWidget *window, const QString &screenCode, const QString &layoutFile,
                          const QString &messagesFile)
{
    // Both files are read before the window's name, title or size change, so a failed read leaves
    // those as they were.
    msgPadrao.loadFromFile(screenResource(screenCode, messagesFile));
    QWidget *root = FormLoader::load(screenResource(screenCode, layoutFile), window);
    window->setObjectName(root->objectName());
    window->setWindowTitle(root->windowTitle());
    window->setFont(root->font());
    window->setFixedSize(root->size());
    window->move(root->pos()); // where the host places the window first
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    // Renamed only after its name went to the window, so the two do not share one.
    root->setObjectName(QStringLiteral("layoutRoot"));
    root_ = root;
    ui::keepAliveInNestedLoops(window);
}

} // namespace host
