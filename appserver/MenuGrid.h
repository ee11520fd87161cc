#pragma once

#include "appserver/Selection.h"
#include "appserver/StatementRun.h"
#include "platform/dataset/PacketBuilder.h"

#include <QString>
#include <optional>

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

// Appends a menu row to a packet of the grid's fields as getDados sends it: unmarked, empty
// optional texts as Null, stamps as stored; with `approval`, its values in place of those read.
void appendGridRow(ds::PacketBuilder &grid, const StatementRun &row, const MenuApproval *approval = nullptr);

} // namespace appserver
