/*
 * Registers the handler of getTiposCusto, which reads the cost types in code order and packs them
 * as a data packet.
 */
#include "appserver/CustProdModule.h"

#include "appserver/StatementRun.h"
#include "contracts/CustProdContract.h"
#include "platform/dataset/DataPacket.h"

namespace appserver {

void CustProdModule::registerIn(rpc::ModuleRegistry &registry)
{
    registry.add(contracts::custProd::module().method(QStringLiteral("getTiposCusto")), [this](const rpc::Session &,
                                                                                               rpc::MethodArguments &) {
        StatementRun q(db_, QStringLiteral("SELECT CDTIPOCUSTO, NMTIPOCUSTO FROM TIPOCUSTO ORDER BY CDTIPOCUSTO"));
        QVector<QVector<QVariant>> rows;
        // Values must follow the order of costTypeFields. The handler holds `this`, so the module
        // must outlive its calls.
        while (q.next())
            rows.push_back({q.string(0), q.string(1)});
        return QVariant::fromValue(ds::DataPacket::fromRows(contracts::custProd::costTypeFields(), rows));
    });
}

} // namespace appserver
