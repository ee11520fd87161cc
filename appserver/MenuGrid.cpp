#include "appserver/MenuGrid.h"

#include "contracts/AprovCardMatrContract.h"
#include "platform/dataset/CodeFitting.h"

#include <QStringList>
#include <algorithm>
#include <iterator>
#include <span>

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

// How a grid cell is read from a menu row.
enum class CellRead {
    Stamp,        // a stamp as stored, Null for none
    Text,         // a text as stored, an empty one for none
    OptionalText, // a text as stored, Null for none or an empty one (as the grid reads it back)
    Unmarked,     // "N": no menu is marked as it is read
};

struct GridCellSource {
    CellRead read;
    MenuColumn column;
};

// The grid's cells in its fields' order, each as read from its column of the menu row. The
// head office's approval (its approver's code and name and its stamp) may be a write's instead.
constexpr GridCellSource gridCells[] = {
    {CellRead::Stamp, Deadline},
    {CellRead::Unmarked, Deadline},
    {CellRead::Text, Branch},
    {CellRead::Text, BranchName},
    {CellRead::Text, Service},
    {CellRead::Text, ServiceName},
    {CellRead::Stamp, BranchApproval},
    {CellRead::OptionalText, ApproverCode},
    {CellRead::OptionalText, ApproverName},
    {CellRead::Stamp, Approval},
    {CellRead::OptionalText, Observation},
    {CellRead::Stamp, Month},
    {CellRead::Text, Restricted},
};
static_assert(std::size(gridCells) == GridCells, "one source per grid cell");

void appendOptionalText(ds::ColumnFiller &cell, QByteArrayView text)
{
    if (text.isEmpty())
        cell.appendNull();
    else
        cell.appendText(text.data(), text.size());
}

// The cells a write's approval stands in for, and the texts it puts in them.
bool isApprovalCell(int index)
{
    return index == ApproverCodeCell || index == ApproverNameCell || index == ApprovalCell;
}

QByteArrayView approvalText(int index, const MenuApproval &approval)
{
    return index == ApproverCodeCell ? approval.approverCode : approval.approverName;
}

void appendStamp(ds::ColumnFiller &cell, std::optional<qint64> stamp)
{
    if (stamp)
        cell.appendDateTime(*stamp);
    else
        cell.appendNull();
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
    for (int c = 0; c < GridCells; ++c) {
        ds::ColumnFiller &cell = columns_[size_t(c)];
        if (approval && isApprovalCell(c)) {
            if (c == ApprovalCell)
                appendStamp(cell, approval->stamp);
            else
                appendOptionalText(cell, approvalText(c, *approval));
            continue;
        }
        const MenuColumn column = gridCells[c].column;
        switch (gridCells[c].read) {
        case CellRead::Stamp:
            appendStamp(cell, row.isNull(column) ? std::nullopt : std::optional<qint64>(row.integer(column)));
            break;
        case CellRead::Text: {
            const QByteArrayView text = row.text(column);
            cell.appendText(text.data(), text.size());
            break;
        }
        case CellRead::OptionalText:
            appendOptionalText(cell, row.text(column));
            break;
        case CellRead::Unmarked:
            cell.appendText("N", 1);
            break;
        }
    }
}

void MenuGridBuilder::appendRows(StatementRun &run, const std::vector<int> &rows,
                                 const std::vector<std::optional<MenuApproval>> *approvals)
{
    Q_ASSERT(!approvals || approvals->size() == rows.size());
    // A block of rows at a time, every column of it before the next block's: the rows' cells then
    // stay in the processor's cache while their columns are read one after another.
    constexpr size_t BlockRows = 256;
    std::vector<QByteArrayView> texts;
    std::vector<std::optional<qint64>> stamps;
    for (size_t first = 0; first < rows.size(); first += BlockRows) {
        const std::span<const int> block = std::span(rows).subspan(first, std::min(BlockRows, rows.size() - first));
        const auto approvalOf = [&](size_t r) -> const std::optional<MenuApproval> & {
            return (*approvals)[first + r];
        };
        for (int c = 0; c < GridCells; ++c) {
            ds::ColumnFiller &cell = columns_[size_t(c)];
            const MenuColumn column = gridCells[c].column;
            const bool byApproval = approvals && isApprovalCell(c);
            switch (gridCells[c].read) {
            case CellRead::Stamp:
                run.integersAt(column, block, stamps);
                for (size_t r = 0; byApproval && r < block.size(); ++r)
                    if (const std::optional<MenuApproval> &a = approvalOf(r))
                        stamps[r] = a->stamp;
                cell.appendDateTimes(stamps);
                break;
            case CellRead::Text:
            case CellRead::OptionalText:
                run.textsAt(column, block, texts);
                for (size_t r = 0; byApproval && r < block.size(); ++r)
                    if (const std::optional<MenuApproval> &a = approvalOf(r))
                        texts[r] = approvalText(c, *a);
                cell.appendTexts(texts, gridCells[c].read == CellRead::OptionalText);
                break;
            case CellRead::Unmarked:
                texts.assign(block.size(), QByteArrayView("N", 1));
                cell.appendTexts(texts);
                break;
            }
        }
    }
}

ds::DataPacket MenuGridBuilder::finish()
{
    return ds::packetOfColumns(columns_);
}

} // namespace appserver
