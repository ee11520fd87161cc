/*
 * Builds the arguments for reading and confirming a month and runs a method's handler without the
 * wire. The confirm arguments depend on a live read: the grid comes from a getDados reply, is
 * marked, and goes back behind the same five arguments that read it. For an in-process call, the
 * arguments are first stripped to their values.
 */
#include "bench/MonthCalls.h"

#include "bench/GridRows.h"
#include "platform/dataset/DataPacket.h"
#include "platform/rpc/MethodArguments.h"
#include "platform/rpc/RpcClient.h"
#include "platform/rpc/ServerModules.h"
#include "platform/rpc/VariantCodec.h"

#include <benchmark/benchmark.h>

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
    // The grid is the second item of the list that is itself the reply's second item; both lists
    // need two items, as the indexing is unchecked.
    const ds::DataPacket grid =
        markedForConfirm(client.call(token, "QMV31500.rdmAprovCardMatr", "getDados", monthReadArgs(month))
                             .result.toList()[1]
                             .toList()[1]
                             .value<ds::DataPacket>(),
                         "MEDICAO", "Operador de Medição");
    QVector<rpc::CallArgument> args = monthReadArgs(month);
    // Handlers take arguments by position: these four follow the five of the read, making nine,
    // with the marked grid seventh.
    args << rpc::CallArgument{rpc::wire::ARG_VARIANT, QVariant()}
         << rpc::CallArgument{rpc::wire::ARG_VARIANT, QVariant::fromValue(grid)}
         << rpc::CallArgument{rpc::wire::ARG_TEXT, "01"} << rpc::CallArgument{rpc::wire::ARG_TEXT_IN_OUT, "N"};
    return args;
}

QVector<QVariant> argumentValues(const QVector<rpc::CallArgument> &args)
{
    QVector<QVariant> values;
    values.reserve(args.size());
    for (const rpc::CallArgument &a : args)
        values.push_back(a.value);
    return values;
}

void callInProcess(const rpc::MethodSpec &method, QVector<QVariant> &args)
{
    // Built on the first call only, so later timed calls don't pay for it.
    static const rpc::Session operatorSession{"MEDICAO", "Operador de Medição"};
    rpc::MethodArguments view(method.contract, args); // the dispatcher's check of their kinds
    rpc::callwire::Variant reply;
    rpc::encodeVariant(method.handler(operatorSession, view), &reply);
    benchmark::DoNotOptimize(reply.ByteSizeLong());
}
