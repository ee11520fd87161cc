#pragma once

#include "platform/rpc/CallArgument.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace rpc {
class RpcClient;
}

// The arguments of getDados for the large month's every branch and service, as MEDICAO asks them.
QVector<rpc::CallArgument> monthReadArgs(const QDateTime &month);

// confirmar's arguments with every row of the month marked, as the screen sends them: the month
// read through `client` under `token`, then marked by MEDICAO.
QVector<rpc::CallArgument> confirmAllArgs(rpc::RpcClient &client, const QString &token, const QDateTime &month);
