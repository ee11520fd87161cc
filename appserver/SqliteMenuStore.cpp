#include "appserver/SqliteMenuStore.h"

#include "contracts/AprovCardMatrContract.h"
#include "platform/dataset/PacketBuilder.h"

#include <stdexcept>
#include <vector>

namespace appserver {

SqliteMenuStore::SqliteMenuStore(const Database &db) : MenuStore(db, QStringLiteral(", C.rowid"), u'?') {}

namespace {

MenuApproval approvalAsRead(const StatementRun &row)
{
    return row.isNull(Approval) ? MenuApproval{}
                                : MenuApproval{row.integer(Approval), row.text(ApproverCode).toByteArray(),
                                               row.text(ApproverName).toByteArray()};
}

} // namespace

ds::DataPacket SqliteMenuStore::writeMarked(const MenuFilter &filter, qsizetype expectedRows,
                                            const MenuChange &change, const MarkedMenus &marked) const
{
    StatementRun update(db_, QStringLiteral("UPDATE CARDAPIO SET ") + change.setAndCondition +
                                 QStringLiteral(" AND rowid = ?"));
    change.bind(update);
    const int rowIdAt = int(change.setAndCondition.count(QLatin1Char('?')));
    std::vector<qint64> pending; // the rowids of the menus to write once the read is over
    ds::PacketBuilder out(contracts::aprovCardMatr::gridFields(), int(expectedRows));
    readMenus(filter, StatementRun::Rows::Streamed, [&](const StatementRun &row) {
        const std::optional<bool> holds = marked.toWrite(row);
        if (!holds) {
            appendGridRow(out, row);
            return;
        }
        if (*holds)
            pending.push_back(row.integer(RowId));
        const MenuApproval kept = *holds ? MenuApproval{} : approvalAsRead(row); // the row read is the row stored
        marked.written(row, *holds, kept);
        appendGridRow(out, row, *holds ? &change.leaves : &kept);
    });
    marked.afterRead();
    for (const qint64 rowId : pending) {
        update.bind(rowIdAt, rowId);
        update.exec();
        update.reset();
        if (update.rowsAffected() != 1)
            throw std::runtime_error("Um cardápio lido para ser gravado não atende mais à condição da gravação.");
        marked.afterEachWrite();
    }
    return out.finish();
}

} // namespace appserver
