#include "appserver/CallDelay.h"

#include <QThread>

namespace appserver {

DelayedSessions::DelayedSessions(rpc::Authenticator &sessions, int milliseconds, Sleep sleep)
    : sessions_(sessions), milliseconds_(milliseconds), sleep_(std::move(sleep))
{
}

std::optional<std::pair<QString, rpc::Session>> DelayedSessions::login(const QString &operatorCode,
                                                                       const QString &password, const QString &peer)
{
    return sessions_.login(operatorCode, password, peer);
}

std::optional<rpc::Session> DelayedSessions::resume(const QString &token)
{
    // Every call of a session resumes it first, on the call's own thread: only that call waits.
    if (milliseconds_ > 0)
        sleep_(milliseconds_);
    return sessions_.resume(token);
}

void DelayedSessions::logout(const QString &token)
{
    sessions_.logout(token);
}

void DelayedSessions::defaultSleep(int milliseconds)
{
    QThread::msleep(milliseconds);
}

} // namespace appserver
