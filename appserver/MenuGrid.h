#pragma once

#include "appserver/Selection.h"
#include "appserver/StatementRun.h"
#include "platform/dataset/PacketBuilder.h"

#include <QString>
#include <optional>
#include <vector>

namespace appserver {

// Which menus an operator's call is about: those of the operator's branches in the month (or in
// every month), kept by the branch and service selections and the branch group (none when empty).
struct MenuFilter {
    QString operatorCode;
    QString group;
    std::optional<qint64> month;
    Selection branches, services;
};

// The columns of a menu row as the menu store reads them, in the order of its SELECT list
// (menuSelectList(), built from one table with these names beside their columns).
enum MenuColumn {
    Deadline,
    Branch,
    BranchName,
    Service,
    ServiceName,
    BranchApproval,
    ApproverCode,
    ApproverName,
    Approval,
    Observation,
    Month,
    Restricted,
    Group,
    SharedMenuColumns,       // the count of the columns above, read on every database
    RowId = SharedMenuColumns, // SQLite's store only: the menu's rowid
};

// The SELECT list of the shared menu columns, in MenuColumn's order.
QString menuSelectList();

// The head office's approval of a menu as a write left it, to stand in a grid row for the one
// read: all empty for none. Texts in UTF-8.
struct MenuApproval {
    std::optional<qint64> stamp;
    QByteArray approverCode, approverName;
};

// The grid packet as getDados sends it, a menu row at a time: unmarked, empty optional texts as
// Null, stamps as stored. Each cell goes straight into its column (a month's grid has ten
// thousand rows and more), with the checks ds::PacketBuilder makes of it. A refused cell throws
// ds::DataSetError, and the builder is then done with.
class MenuGridBuilder {
public:
    // `expectedRows` sizes the columns once.
    explicit MenuGridBuilder(qsizetype expectedRows = 0);

    // Appends the menu row read; with `approval`, its values in place of those read.
    void append(const StatementRun &row, const MenuApproval *approval = nullptr);
    // Appends the menu rows `rows` of a run that holds its rows (see StatementRun::holdsRows),
    // as append() one by one would, a column at a time: a month's grid is built this way. With
    // `approvals` (one per row), each one given stands in for its row's as append()'s does.
    void appendRows(StatementRun &run, const std::vector<int> &rows,
                    const std::vector<std::optional<MenuApproval>> *approvals = nullptr);
    // The packet of the rows appended; the builder is left empty.
    ds::DataPacket finish();

private:
    std::vector<ds::ColumnFiller> columns_; // one per grid field, in the fields' order
};

} // namespace appserver
