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
                      QVector<ds::PacketRow> rows;
                      while (q.next()) {
                          const QVector<QVariant> v{q.value(0).toString(), q.value(1).toString()};
                          rows.push_back({ds::RowState::Unmodified, v, v});
                      }
                      return QVariant::fromValue(ds::DataPacket(costTypeFields(), rows));
                  }});
}

} // namespace appserver
