/*
 * Fetches a report's rows, either whole or part by part. For parts, the caller passes Null as the
 * key first and then the key of the last row received, and keeps the count from the first part,
 * since later parts leave it unset.
 */
#include "clients/RelatorioClient.h"

#include "clients/CheckedCall.h"
#include "contracts/RelatorioContract.h"

using host::NetArg;

namespace contracts {

ds::DataPacket RelatorioClient::getRelatorio(const QString &relatorio, const QVariantList &parametros)
{
    return packetOf(checkedCall(net_, relatorio::module().method(QStringLiteral("getRelatorio")),
                                {NetArg::text(relatorio), NetArg::variant(parametros)}));
}

RelatorioClient::Part RelatorioClient::getRelatorioParte(const QString &relatorio, const QVariantList &parametros,
                                                         const QVariant &depois, int limite)
{
    const MethodContract &method = relatorio::module().method(QStringLiteral("getRelatorioParte"));
    // The limit is widened to qint64 and sent as a variant, the kind the contract declares for it.
    const QVariantList reply = checkedCall(net_, method,
                                           {NetArg::text(relatorio), NetArg::variant(parametros),
                                            NetArg::variant(depois), NetArg::variant(qint64(limite))})
                                   .toList();
    Part part{packetOf(reply[0]), std::nullopt};
    // Both tests are needed for a variant: it can be invalid, or valid with a null value, and
    // either means the first part.
    const bool first = !depois.isValid() || depois.isNull();
    const int kind = reply[1].metaType().id();
    // The contract accepts anything as element 1, because it is Null in later parts, so the first
    // part's count is checked here. Both integer widths are accepted.
    if (first && kind != QMetaType::LongLong && kind != QMetaType::Int)
        throw ContractError(QStringLiteral("%1.%2: a primeira parte não trouxe a contagem das linhas.")
                                .arg(method.module, method.name));
    if (first)
        part.count = reply[1].toLongLong();
    return part;
}

} // namespace contracts
