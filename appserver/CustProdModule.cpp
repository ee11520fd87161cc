#include "CustProdModule.h"

#include "CustProdContract.h"
#include "DataPacket.h"

namespace appserver {

void CustProdModule::registerIn(rpc::ModuleRegistry &registry)
{
    registry.add(contracts::custProd::module().method(QStringLiteral("getTiposCusto")), [this](const rpc::Session &,
                                                                                               QVector<QVariant> &) {
        QSqlQuery q = db_.exec(QStringLiteral("SELECT CDTIPOCUSTO, NMTIPOCUSTO FROM TIPOCUSTO ORDER BY CDTIPOCUSTO"));
        QVector<QVector<QVariant>> rows;
        while (q.next())
            rows.push_back({q.value(0).toString(), q.value(1).toString()});
        return QVariant::fromValue(ds::DataPacket::fromRows(contracts::custProd::costTypeFields(), rows));
    });
}

} // namespace appserver
