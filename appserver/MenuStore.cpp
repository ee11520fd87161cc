/*
 * Holds what the SQLite and PostgreSQL stores share: one SELECT of the menus, its filtering, the
 * grid packet and the month's and rows' observations. The reads of menus run through readMenus,
 * which narrows by operator and month in SQL and by branch, service and group in code. The writes
 * here open no transaction of their own, so the caller's must surround them.
 */
#include "appserver/MenuStore.h"

#include "appserver/PostgresMenuStore.h"
#include "appserver/SqliteMenuStore.h"
#include "contracts/AprovCardMatrContract.h"
#include "platform/dataset/CodeFitting.h"
#include "platform/dataset/PacketBuilder.h"

namespace appserver {

std::unique_ptr<MenuStore> MenuStore::open(const Database &db)
{
    if (db.isPostgres())
        return std::make_unique<PostgresMenuStore>(db);
    return std::make_unique<SqliteMenuStore>(db);
}

void MenuStore::eachMenu(const MenuFilter &filter, const std::function<void(const StatementRun &)> &each) const
{
    readMenus(filter, each);
}

ds::DataPacket MenuStore::grid(const MenuFilter &filter) const
{
    // A row reaches the packet in one of two ways: at once, or, when the run holds its rows, by
    // its number in `held`, to be appended in one go at the end. Either way the order of the
    // SELECT is kept.
    MenuGridBuilder out;
    std::vector<int> held; // the rows kept of a run that holds them: appended a column at a time
    readMenus(
        filter,
        [&](StatementRun &row) {
            if (row.holdsRows())
                held.push_back(row.row());
            else
                out.append(row);
        },
        [&](StatementRun &run) {
            if (!held.empty())
                out.appendRows(run, held);
        });
    return out.finish();
}

void MenuStore::readMenus(const MenuFilter &filter, const std::function<void(StatementRun &)> &each,
                          const std::function<void(StatementRun &)> &atEnd) const
{
    // One text per combination of filters, each kept prepared on the connection.
    QString sql = menuSelect_;
    // The operator's marker sits in the FROM clause, ahead of the WHERE, so it is position 0 and
    // the month, when given, is position 1.
    if (filter.month)
        sql += QStringLiteral(" WHERE C.DTMESCARD = ?");
    sql += QStringLiteral(" ORDER BY C.DTMESCARD, C.CDFILIAL, C.CDSERVFILI");
    StatementRun q(db_, sql);
    q.bind(0, filter.operatorCode);
    if (filter.month)
        q.bind(1, *filter.month);
    const bool byGroup = !filter.group.trimmed().isEmpty();
    // With nothing to compare, the loop skips decoding the codes of each row into strings.
    const bool everyRow = filter.branches.all && filter.services.all && !byGroup;
    while (q.next()) {
        if (!everyRow) {
            // A service is looked up by branch and service joined, since its code alone does not
            // tell the branch: branch 0001 with service 02 is sought as 000102.
            const QString branch = q.string(Branch);
            // Group codes compare fitted to the column's width on both sides: the screens send
            // what the operator typed fitted, the table holds codes as they were stored.
            if (!filter.branches.contains(branch) || !filter.services.contains(branch + q.string(Service)) ||
                (byGroup && !ds::sameCode(q.string(Group), filter.group, 10)))
                continue;
        }
        each(q);
    }
    if (atEnd)
        atEnd(q);
}

namespace {

// Binds a text, Null when empty (as the grid reads it back).
void bindTextOrNull(StatementRun &q, int position, const QString &text)
{
    if (text.isEmpty())
        q.bindNull(position);
    else
        q.bind(position, text);
}

} // namespace

// The joins also select: a menu comes back only if its branch and service are registered and
// FILIOPER links the operator to that branch.
MenuStore::MenuStore(const Database &db, QString menuExtra)
    : db_(db), menuSelect_(QStringLiteral("SELECT ") + menuSelectList() + menuExtra +
                           QStringLiteral(" FROM CARDAPIO C "
                                          "JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
                                          "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
                                          "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = ?"))
{
}

ds::DataPacket MenuStore::observation(qint64 month) const
{
    StatementRun q(db_, QStringLiteral("SELECT DSGERAPROCARDMATR FROM OBSMES WHERE DTMESCARDAPROVMATR = ?"));
    q.bind(0, month);
    ds::PacketBuilder out(contracts::aprovCardMatr::observationFields());
    if (q.next()) {
        out.appendDateTime(month);
        const QByteArrayView text = q.text(0);
        out.appendText(text.data(), text.size());
        out.endRow();
    }
    return out.finish();
}

void MenuStore::saveObservation(const std::optional<QString> &text, qint64 month) const
{
    // No text means leave the stored one alone; a present but empty text still replaces it.
    if (!text)
        return;
    // Deleting first makes one path serve a month with or without a stored text. The caller's
    // transaction keeps the two statements together.
    StatementRun remove(db_, QStringLiteral("DELETE FROM OBSMES WHERE DTMESCARDAPROVMATR = ?"));
    remove.bind(0, month);
    remove.exec();
    StatementRun insert(db_,
                        QStringLiteral("INSERT INTO OBSMES (DTMESCARDAPROVMATR, DSGERAPROCARDMATR) VALUES (?, ?)"));
    insert.bind(0, month);
    insert.bind(1, *text);
    insert.exec();
}

void MenuStore::storeRowObservations(const QVector<GridRowRequest> &rows, qint64 month, qint64 today) const
{
    // The deadline condition adds the fifth marker, position 4. A row whose deadline has passed
    // matches nothing and is left as it was, without an error.
    StatementRun store(db_, QStringLiteral("UPDATE CARDAPIO SET DSOBSAPROCARDMATR = ? "
                                           "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ?") +
                                QLatin1String(WithinDeadline));
    for (const GridRowRequest &r : rows) {
        if (!r.observation)
            continue;
        bindTextOrNull(store, 0, *r.observation);
        store.bindKept(1, r.branch);
        store.bindKept(2, r.service);
        store.bind(3, month);
        store.bind(4, today);
        store.exec();
        // The one statement serves every row, so it is reset before the next row's values are
        // bound.
        store.reset();
    }
}

} // namespace appserver
