#include "appserver/MenuGrid.h"

#include "contracts/AprovCardMatrContract.h"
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

// The grid's cells in the order of its fields (contracts::aprovCardMatr::gridFields()).
enum GridCell {
    DeadlineCell,
    MarkedCell,
    BranchCell,
    BranchNameCell,
    ServiceCell,
    ServiceNameCell,
    BranchApprovalCell,
    ApproverCodeCell,
    ApproverNameCell,
    ApprovalCell,
    ObservationCell,
    MonthCell,
    RestrictedCell,
    GridCells
};

void appendText(ds::ColumnFiller &cell, QByteArrayView text)
{
    cell.appendText(text.data(), text.size());
}

// Empty texts as Null, as the grid reads them back.
void appendOptionalText(ds::ColumnFiller &cell, QByteArrayView text)
{
    if (text.isEmpty())
        cell.appendNull();
    else
        cell.appendText(text.data(), text.size());
}

void appendStamp(ds::ColumnFiller &cell, std::optional<qint64> stamp)
{
    if (stamp)
        cell.appendDateTime(*stamp);
    else
        cell.appendNull();
}

void appendStamp(ds::ColumnFiller &cell, const StatementRun &row, int column)
{
    if (row.isNull(column))
        cell.appendNull();
    else
        cell.appendDateTime(row.integer(column));
}

} // namespace

MenuGridBuilder::MenuGridBuilder(qsizetype expectedRows)
{
    const QVector<ds::FieldDef> fields = contracts::aprovCardMatr::gridFields();
    Q_ASSERT(fields.size() == GridCells);
    columns_.reserve(size_t(fields.size()));
    for (const ds::FieldDef &f : fields)
        columns_.emplace_back(f, expectedRows);
}

void MenuGridBuilder::append(const StatementRun &row, const MenuApproval *approval)
{
    ds::ColumnFiller *const cells = columns_.data();
    appendStamp(cells[DeadlineCell], row, Deadline);
    cells[MarkedCell].appendText("N", 1);
    appendText(cells[BranchCell], row.text(Branch));
    appendText(cells[BranchNameCell], row.text(BranchName));
    appendText(cells[ServiceCell], row.text(Service));
    appendText(cells[ServiceNameCell], row.text(ServiceName));
    appendStamp(cells[BranchApprovalCell], row, BranchApproval);
    if (approval) {
        appendOptionalText(cells[ApproverCodeCell], approval->approverCode);
        appendOptionalText(cells[ApproverNameCell], approval->approverName);
        appendStamp(cells[ApprovalCell], approval->stamp);
    } else {
        appendOptionalText(cells[ApproverCodeCell], row.text(ApproverCode));
        appendOptionalText(cells[ApproverNameCell], row.text(ApproverName));
        appendStamp(cells[ApprovalCell], row, Approval);
    }
    appendOptionalText(cells[ObservationCell], row.text(Observation));
    appendStamp(cells[MonthCell], row, Month);
    appendText(cells[RestrictedCell], row.text(Restricted));
}

ds::DataPacket MenuGridBuilder::finish()
{
    return ds::packetOfColumns(columns_);
}

} // namespace appserver
