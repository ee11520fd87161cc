#pragma once

#include "Database.h"
#include "PacketBuilder.h"
#include "Selection.h"
#include "StatementRun.h"

#include <QString>
#include <functional>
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

// The columns of a menu row as eachMenu reads them.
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
};

// Runs the menus query and hands each row the filter keeps to `each`, in the grid's order (by
// month, branch, service). Texts stay the database's bytes unless a selection or a group needs
// the codes compared.
void eachMenu(const Database &db, const MenuFilter &filter, const std::function<void(const StatementRun &)> &each);

// Appends a menu row to a packet of the grid's fields as getDados sends it: unmarked, empty
// optional texts as Null, stamps as stored.
void appendGridRow(ds::PacketBuilder &grid, const StatementRun &row);

} // namespace appserver
