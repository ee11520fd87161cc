#include "appserver/SqliteMenuStore.h"

#include <QStringList>
#include <stdexcept>
#include <vector>

namespace appserver {

namespace {

// The history's values bound once a statement, as its first ones: the call's action, operator
// and time. Each row then has its own four: the menu's key and its row observation.
constexpr int SharedHistoryValues = 3, HistoryValuesPerRow = 4;
// The rows of a full batch of the history's INSERT.
constexpr qsizetype HistoryBatch = 200;

// An INSERT of `rows` history entries, its values named by number ("?1") so that every row names
// the shared ones.
QString historyInsert(qsizetype rows)
{
    QStringList tuples;
    for (qsizetype r = 0, n = SharedHistoryValues + 1; r < rows; ++r, n += HistoryValuesPerRow)
        tuples << QStringLiteral("(?%1, ?%2, ?%3, ?1, ?2, ?3, ?%4)").arg(n).arg(n + 1).arg(n + 2).arg(n + 3);
    return QStringLiteral("INSERT INTO HISTAPROCARDMATR (CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, CDOPERADOR, "
                          "DTACAO, DSOBSAPROCARDMATR) VALUES ") +
           tuples.join(QStringLiteral(", "));
}

MenuApproval approvalAsRead(const StatementRun &row)
{
    return row.isNull(Approval) ? MenuApproval{}
                                : MenuApproval{row.integer(Approval), row.text(ApproverCode).toByteArray(),
                                               row.text(ApproverName).toByteArray()};
}

} // namespace

ds::DataPacket SqliteMenuStore::writeMarked(const MenuFilter &filter, qsizetype expectedRows, const MenuChange &change,
                                            const MarkedMenus &marked) const
{
    StatementRun update(db_, QStringLiteral("UPDATE CARDAPIO SET ") + change.setAndCondition +
                                 QStringLiteral(" AND rowid = ?"));
    change.bind(update);
    const int rowIdAt = int(change.setAndCondition.count(QLatin1Char('?')));
    std::vector<qint64> pending; // the rowids of the menus to write once the read is over
    MenuGridBuilder out(expectedRows);
    readMenus(filter, [&](const StatementRun &row) {
        const std::optional<bool> holds = marked.toWrite(row);
        if (!holds) {
            out.append(row);
            return;
        }
        if (*holds)
            pending.push_back(row.integer(RowId));
        const MenuApproval kept = *holds ? MenuApproval{} : approvalAsRead(row); // the row read is the row stored
        marked.written(row, *holds, kept);
        out.append(row, *holds ? &change.leaves : &kept);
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

SqliteMenuStore::SqliteMenuStore(const Database &db)
    : MenuStore(db, QStringLiteral(", C.rowid")), historyTexts_{historyInsert(HistoryBatch), historyInsert(1)}
{
}

// A few hundred rows a statement, the last ones one by one (each statement text stays prepared).
void SqliteMenuStore::appendHistory(const QVector<MenuDecision> &decided, QByteArrayView action,
                                    QByteArrayView operatorCode, qint64 when) const
{
    for (qsizetype from = 0; from < decided.size();) {
        const qsizetype n = decided.size() - from >= HistoryBatch ? HistoryBatch : 1;
        StatementRun insert(db_, historyTexts_[n == HistoryBatch ? 0 : 1]);
        insert.bindKept(0, action);
        insert.bindKept(1, operatorCode);
        insert.bind(2, when);
        int p = SharedHistoryValues;
        for (qsizetype i = from; i < from + n; ++i) {
            const MenuDecision &d = decided[i];
            insert.bindKept(p++, d.branch);
            insert.bindKept(p++, d.service);
            insert.bind(p++, d.month);
            if (d.observation.isEmpty())
                insert.bindNull(p++);
            else
                insert.bindKept(p++, d.observation);
        }
        insert.exec();
        from += n;
    }
}

} // namespace appserver
