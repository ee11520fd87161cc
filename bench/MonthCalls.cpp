#include "bench/MonthCalls.h"

#include "bench/GridRows.h"
#include "platform/dataset/DataPacket.h"
#include "platform/rpc/RpcClient.h"

QVector<rpc::CallArgument> monthReadArgs(const QDateTime &month)
{
    return {{rpc::wire::ARG_TEXT, ""},
            {rpc::wire::ARG_TEXT_IN_OUT, "T"},
            {rpc::wire::ARG_TEXT_IN_OUT, "T"},
            {rpc::wire::ARG_DATE, month},
            {rpc::wire::ARG_TEXT, "MEDICAO"}};
}

QVector<rpc::CallArgument> confirmAllArgs(rpc::RpcClient &client, const QString &token, const QDateTime &month)
{
    const ds::DataPacket grid =
        markedForConfirm(client.call(token, "QMV31500.rdmAprovCardMatr", "getDados", monthReadArgs(month))
                             .result.toList()[1]
                             .toList()[1]
                             .value<ds::DataPacket>(),
                         "MEDICAO", "Operador de Medição");
    QVector<rpc::CallArgument> args = monthReadArgs(month);
    args << rpc::CallArgument{rpc::wire::ARG_VARIANT, QVariant()}
         << rpc::CallArgument{rpc::wire::ARG_VARIANT, QVariant::fromValue(grid)}
         << rpc::CallArgument{rpc::wire::ARG_TEXT, "01"} << rpc::CallArgument{rpc::wire::ARG_TEXT_IN_OUT, "N"};
    return args;
}
