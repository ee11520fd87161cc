#include "appserver/MenuGrid.h"

#include "platform/dataset/CodeFitting.h"

#include <QStringList>

namespace appserver {

namespace {

struct MenuColumnSource {
    MenuColumn column;
    const char *expression;
};

constexpr MenuColumnSource menuColumns[] = {
    {Deadline, "C.DTLIMAPROVMATR"},      {Branch, "F.CDFILIAL"},          {BranchName, "F.NMFILIAL"},
    {Service, "C.CDSERVFILI"},           {ServiceName, "S.NMSERVICO"},    {BranchApproval, "C.DTAPROCARDFILI"},
    {ApproverCode, "C.CDOPERAPROCARDMATR"}, {ApproverName, "C.NMOPERADOR"}, {Approval, "C.DTAPROCARDMATR"},
    {Observation, "C.DSOBSAPROCARDMATR"}, {Month, "C.DTMESCARD"},         {Restricted, "F.IDRESTRAPROVCARD"},
    {Group, "F.CDGRUPFILI"},
};

constexpr bool inEnumOrder()
{
    int i = 0;
    for (const MenuColumnSource &c : menuColumns)
        if (c.column != i++)
            return false;
    return i == SharedMenuColumns;
}
static_assert(inEnumOrder(), "the menus' SELECT list must name every MenuColumn once, in its order");

} // namespace

QString menuSelectList()
{
    QStringList list;
    for (const MenuColumnSource &c : menuColumns)
        list << QLatin1String(c.expression);
    return list.join(QStringLiteral(", "));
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
