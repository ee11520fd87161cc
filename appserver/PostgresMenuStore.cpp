#include "appserver/PostgresMenuStore.h"

#include "contracts/AprovCardMatrContract.h"
#include "platform/dataset/PacketBuilder.h"

namespace appserver {

PostgresMenuStore::PostgresMenuStore(const Database &db) : MenuStore(db, QString(), u'$') {}

namespace {

const char *const SameMenu = "CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ?";

void bindMenu(StatementRun &q, int position, const StatementRun &row)
{
    q.bind(position, row.text(Branch));
    q.bind(position + 1, row.text(Service));
    q.bind(position + 2, row.integer(Month));
}

} // namespace

ds::DataPacket PostgresMenuStore::writeMarked(const MenuFilter &filter, qsizetype expectedRows,
                                              const MenuChange &change, const MarkedMenus &marked) const
{
    StatementRun update(db_, QStringLiteral("UPDATE CARDAPIO SET ") + change.setAndCondition +
                                 QStringLiteral(" AND ") + QLatin1String(SameMenu));
    change.bind(update);
    const int menuAt = int(change.setAndCondition.count(QLatin1Char('?')));
    StatementRun stored(db_, QStringLiteral("SELECT DTAPROCARDMATR, CDOPERAPROCARDMATR, NMOPERADOR FROM CARDAPIO "
                                            "WHERE ") +
                                 QLatin1String(SameMenu));
    int written = 0;
    ds::PacketBuilder out(contracts::aprovCardMatr::gridFields(), int(expectedRows));
    readMenus(filter, StatementRun::Rows::ReadFirst, [&](const StatementRun &row) {
        const std::optional<bool> holds = marked.toWrite(row);
        if (!holds) {
            appendGridRow(out, row);
            return;
        }
        bindMenu(update, menuAt, row);
        update.exec();
        update.reset();
        const bool changed = update.rowsAffected() == 1;
        MenuApproval kept;
        if (changed) {
            ++written;
        } else {
            bindMenu(stored, 0, row);
            if (stored.next() && !stored.isNull(0))
                kept = {stored.integer(0), stored.text(1).toByteArray(), stored.text(2).toByteArray()};
            stored.reset();
        }
        marked.written(row, changed, kept);
        appendGridRow(out, row, changed ? &change.leaves : &kept);
    });
    marked.afterRead();
    for (; written > 0; --written)
        marked.afterEachWrite();
    return out.finish();
}

} // namespace appserver
