#pragma once

#include "platform/rpc/CallArgument.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace rpc {
class RpcClient;
struct MethodSpec;
} // namespace rpc

// The arguments of getDados for the large month's every branch and service, as MEDICAO asks them.
QVector<rpc::CallArgument> monthReadArgs(const QDateTime &month);

// confirmar's arguments with every row of the month marked, as the screen sends them: the month
// read through `client` under `token`, then marked by MEDICAO.
QVector<rpc::CallArgument> confirmAllArgs(rpc::RpcClient &client, const QString &token, const QDateTime &month);

// The values of call arguments, as the dispatcher hands them to a method's handler.
QVector<QVariant> argumentValues(const QVector<rpc::CallArgument> &args);

// The method's handler called in the process as the dispatcher calls it for MEDICAO: the kinds of
// `args` checked first, the reply encoded as the server sends it. `args` take the in-out values.
void callInProcess(const rpc::MethodSpec &method, QVector<QVariant> &args);
