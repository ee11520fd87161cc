#include "MenuGrid.h"

#include "CodeFitting.h"

namespace appserver {

void eachMenu(const Database &db, const MenuFilter &filter, const std::function<void(const StatementRun &)> &each)
{
    // One text per combination of filters, each kept prepared on the connection.
    QString sql = QStringLiteral(
        "SELECT C.DTLIMAPROVMATR, F.CDFILIAL, F.NMFILIAL, C.CDSERVFILI, S.NMSERVICO, C.DTAPROCARDFILI, "
        "C.CDOPERAPROCARDMATR, C.NMOPERADOR, C.DTAPROCARDMATR, C.DSOBSAPROCARDMATR, C.DTMESCARD, "
        "F.IDRESTRAPROVCARD, F.CDGRUPFILI "
        "FROM CARDAPIO C "
        "JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
        "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
        "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = ?");
    if (filter.month)
        sql += QStringLiteral(" WHERE C.DTMESCARD = ?");
    sql += QStringLiteral(" ORDER BY C.DTMESCARD, C.CDFILIAL, C.CDSERVFILI");
    StatementRun q(db, sql);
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

void appendText(ds::PacketBuilder &grid, const StatementRun &row, int column)
{
    const QByteArrayView text = row.text(column);
    grid.appendText(text.data(), text.size());
}

void appendOptionalText(ds::PacketBuilder &grid, const StatementRun &row, int column)
{
    const QByteArrayView text = row.text(column);
    if (text.isEmpty())
        grid.appendNull();
    else
        grid.appendText(text.data(), text.size());
}

void appendStamp(ds::PacketBuilder &grid, const StatementRun &row, int column)
{
    if (row.isNull(column))
        grid.appendNull();
    else
        grid.appendDateTime(row.integer(column));
}

} // namespace

void appendGridRow(ds::PacketBuilder &grid, const StatementRun &row)
{
    appendStamp(grid, row, Deadline);
    grid.appendText("N", 1);
    appendText(grid, row, Branch);
    appendText(grid, row, BranchName);
    appendText(grid, row, Service);
    appendText(grid, row, ServiceName);
    appendStamp(grid, row, BranchApproval);
    appendOptionalText(grid, row, ApproverCode);
    appendOptionalText(grid, row, ApproverName);
    appendStamp(grid, row, Approval);
    appendOptionalText(grid, row, Observation);
    appendStamp(grid, row, Month);
    appendText(grid, row, Restricted);
    grid.endRow();
}

} // namespace appserver
