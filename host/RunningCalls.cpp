#include "RunningCalls.h"

#include "HostServices.h"

#include <QTimer>

namespace host {

RunningCalls &RunningCalls::instance()
{
    static RunningCalls calls;
    return calls;
}

int RunningCalls::count()
{
    return instance().count_;
}

bool RunningCalls::refuseClose()
{
    if (count() == 0)
        return false;
    theHost().messageDlg(QStringLiteral("Aguarde o fim da operação em andamento para fechar."), MsgDlgType::Information,
                         mbOK, 0);
    return true;
}

void RunningCalls::whenIdle(QObject *context, std::function<void()> then)
{
    // Queued in both cases: the caller's own frames, and the call's, are gone when it runs.
    if (count() == 0) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    connect(&instance(), &RunningCalls::idle, context, std::move(then),
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

RunningCalls::Scope::Scope()
{
    ++instance().count_;
}

RunningCalls::Scope::~Scope()
{
    if (--instance().count_ == 0)
        emit instance().idle();
}

} // namespace host
