#include "MenuGrid.h"

#include "CodeFitting.h"

#include <stdexcept>

namespace appserver {

void eachMenu(const Database &db, const MenuFilter &filter, const std::function<void(const StatementRun &)> &each,
              MenuRead read)
{
    // One text per combination of filters, each kept prepared on the connection.
    QString sql =
        QStringLiteral("SELECT C.DTLIMAPROVMATR, F.CDFILIAL, F.NMFILIAL, C.CDSERVFILI, S.NMSERVICO, C.DTAPROCARDFILI, "
                       "C.CDOPERAPROCARDMATR, C.NMOPERADOR, C.DTAPROCARDMATR, C.DSOBSAPROCARDMATR, C.DTMESCARD, "
                       "F.IDRESTRAPROVCARD, F.CDGRUPFILI");
    if (!db.isPostgres())
        sql += QStringLiteral(", C.rowid");
    sql += QStringLiteral(" FROM CARDAPIO C "
                          "JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
                          "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
                          "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = ?");
    if (filter.month)
        sql += QStringLiteral(" WHERE C.DTMESCARD = ?");
    sql += QStringLiteral(" ORDER BY C.DTMESCARD, C.CDFILIAL, C.CDSERVFILI");
    StatementRun q(db, sql, read == MenuRead::ToWrite ? StatementRun::Rows::ReadFirst : StatementRun::Rows::Streamed);
    q.bind(0, filter.operatorCode);
    if (filter.month)
        q.bind(1, *filter.month);
    const bool byGroup = !filter.group.trimmed().isEmpty();
    const bool everyRow = filter.branches.all && filter.services.all && !byGroup;
    while (q.next()) {
        if (!everyRow) {
            const QString branch = q.string(Branch);
            // Group codes compare fitted to the column's width on both sides: the screens send
            // what the operator typed fitted, the table holds codes as they were stored.
            if (!filter.branches.contains(branch) || !filter.services.contains(branch + q.string(Service)) ||
                (byGroup && !ds::sameCode(q.string(Group), filter.group, 10)))
                continue;
        }
        each(q);
    }
}

namespace {

QString sameMenu(const Database &db)
{
    return db.isPostgres() ? QStringLiteral("CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ?")
                           : QStringLiteral("rowid = ?");
}

} // namespace

MenuWrite::MenuWrite(const Database &db, const QString &setAndCondition)
    : onPostgres_(db.isPostgres()), menuAt_(int(setAndCondition.count(QLatin1Char('?')))),
      update_(db, QStringLiteral("UPDATE CARDAPIO SET ") + setAndCondition + QStringLiteral(" AND ") + sameMenu(db))
{
    if (onPostgres_)
        approval_.emplace(db, QStringLiteral("SELECT DTAPROCARDMATR, CDOPERAPROCARDMATR, NMOPERADOR FROM CARDAPIO "
                                             "WHERE ") +
                                  sameMenu(db));
}

void MenuWrite::bindMenu(StatementRun &q, int position, const StatementRun &row) const
{
    if (onPostgres_) {
        q.bind(position, row.text(Branch));
        q.bind(position + 1, row.text(Service));
        q.bind(position + 2, row.integer(Month));
    } else {
        q.bind(position, row.integer(RowId));
    }
}

bool MenuWrite::on(const StatementRun &row, bool holdsAsRead)
{
    if (!onPostgres_) {
        if (holdsAsRead)
            pending_.push_back(row.integer(RowId));
        return holdsAsRead;
    }
    bindMenu(update_, menuAt_, row);
    const bool changed = write();
    written_ += changed;
    return changed;
}

void MenuWrite::finish(const std::function<void()> &afterEach)
{
    for (; written_ > 0; --written_)
        afterEach();
    for (const qint64 rowId : pending_) {
        update_.bind(menuAt_, rowId);
        if (!write())
            throw std::runtime_error("Um cardápio lido para ser gravado não atende mais à condição da gravação.");
        afterEach();
    }
    pending_.clear();
}

bool MenuWrite::write()
{
    update_.exec();
    update_.reset();
    return update_.rowsAffected() == 1;
}

MenuApproval MenuWrite::storedApproval(const StatementRun &row)
{
    // On SQLite the caller's transaction has held the write lock since before the read: the row
    // read is the row stored.
    if (!onPostgres_)
        return row.isNull(Approval) ? MenuApproval{}
                                    : MenuApproval{row.integer(Approval), row.text(ApproverCode).toByteArray(),
                                                   row.text(ApproverName).toByteArray()};
    StatementRun &q = *approval_;
    bindMenu(q, 0, row);
    MenuApproval stored;
    if (q.next() && !q.isNull(0))
        stored = {q.integer(0), q.text(1).toByteArray(), q.text(2).toByteArray()};
    q.reset();
    return stored;
}

namespace {

void appendText(ds::PacketBuilder &grid, const StatementRun &row, int column)
{
    const QByteArrayView text = row.text(column);
    grid.appendText(text.data(), text.size());
}

// Empty texts as Null, as the grid reads them back.
void appendOptionalText(ds::PacketBuilder &grid, QByteArrayView text)
{
    if (text.isEmpty())
        grid.appendNull();
    else
        grid.appendText(text.data(), text.size());
}

void appendOptionalText(ds::PacketBuilder &grid, const StatementRun &row, int column)
{
    appendOptionalText(grid, row.text(column));
}

void appendStamp(ds::PacketBuilder &grid, std::optional<qint64> stamp)
{
    if (stamp)
        grid.appendDateTime(*stamp);
    else
        grid.appendNull();
}

void appendStamp(ds::PacketBuilder &grid, const StatementRun &row, int column)
{
    appendStamp(grid, row.isNull(column) ? std::nullopt : std::optional<qint64>(row.integer(column)));
}

} // namespace

void appendGridRow(ds::PacketBuilder &grid, const StatementRun &row, const MenuApproval *approval)
{
    appendStamp(grid, row, Deadline);
    grid.appendText("N", 1);
    appendText(grid, row, Branch);
    appendText(grid, row, BranchName);
    appendText(grid, row, Service);
    appendText(grid, row, ServiceName);
    appendStamp(grid, row, BranchApproval);
    if (approval) {
        appendOptionalText(grid, approval->approverCode);
        appendOptionalText(grid, approval->approverName);
        appendStamp(grid, approval->stamp);
    } else {
        appendOptionalText(grid, row, ApproverCode);
        appendOptionalText(grid, row, ApproverName);
        appendStamp(grid, row, Approval);
    }
    appendOptionalText(grid, row, Observation);
    appendStamp(grid, row, Month);
    appendText(grid, row, Restricted);
    grid.endRow();
}

} // namespace appserver
