#include "RelatorioClient.h"

#include "CheckedCall.h"
#include "RelatorioContract.h"

using host::NetArg;

namespace contracts {

ds::DataPacket RelatorioClient::getRelatorio(const QString &relatorio, const QVariantList &parametros)
{
    return packetOf(checkedCall(net_, relatorio::module().method(QStringLiteral("getRelatorio")),
                                {NetArg::text(relatorio), NetArg::variant(parametros)}));
}

} // namespace contracts
