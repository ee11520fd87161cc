/*
 * Fetches the cost types as a packet whose shape checkedCall has verified against the module's
 * contract.
 */
#include "clients/CustProdClient.h"

#include "clients/CheckedCall.h"
#include "contracts/CustProdContract.h"

namespace contracts {

ds::DataPacket CustProdClient::getTiposCusto()
{
    return packetOf(checkedCall(net_, custProd::module().method(QStringLiteral("getTiposCusto")), {}));
}

} // namespace contracts
