#include "CustProdClient.h"

#include "CheckedCall.h"
#include "CustProdContract.h"

namespace contracts {

ds::DataPacket CustProdClient::getTiposCusto()
{
    return packetOf(checkedCall(net_, custProd::module().method(QStringLiteral("getTiposCusto")), {}));
}

} // namespace contracts
