#include "CustProdModule.h"

#include "DataPacket.h"
#include "PacketLayouts.h"

namespace appserver {

void CustProdModule::registerIn(rpc::ModuleRegistry &registry)
{
    registry.add(Name, "getTiposCusto",
                 {{}, true, [this](const rpc::Session &, QVector<QVariant> &) {
                      QSqlQuery q = db_.exec(
                          QStringLiteral("SELECT CDTIPOCUSTO, NMTIPOCUSTO FROM TIPOCUSTO ORDER BY CDTIPOCUSTO"));
                      QVector<QVector<QVariant>> rows;
                      while (q.next())
                          rows.push_back({q.value(0).toString(), q.value(1).toString()});
                      return QVariant::fromValue(ds::DataPacket::fromRows(costTypeFields(), rows));
                  }});
}

} // namespace appserver
