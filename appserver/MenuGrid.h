#pragma once

#include "Database.h"
#include "PacketBuilder.h"
#include "Selection.h"
#include "StatementRun.h"

#include <QString>
#include <functional>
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
    RowId, // SQLite only: the menu's rowid, for MenuWrite
};

// What eachMenu reads the menus for: to show them, or to write some of them (with a MenuWrite, in
// the caller's transaction; on PostgreSQL, which writes as the rows are handed on, the rows are
// then all read before the first is).
enum class MenuRead { ToShow, ToWrite };

// Runs the menus query and hands each row the filter keeps to `each`, in the grid's order (by
// month, branch, service). Texts stay the database's bytes unless a selection or a group needs
// the codes compared.
void eachMenu(const Database &db, const MenuFilter &filter, const std::function<void(const StatementRun &)> &each,
              MenuRead read = MenuRead::ToShow);

// The head office's approval of a menu as a write left it, to stand in a grid row for the one
// read: all empty for none. Texts in UTF-8.
struct MenuApproval {
    std::optional<qint64> stamp;
    QByteArray approverCode, approverName;
};

// An UPDATE of CARDAPIO run on menus as eachMenu hands them on to write. `setAndCondition` holds
// the SET list and the WHERE conditions ("A = ? WHERE B IS NULL"); the caller binds their values
// through statement(), from position 0, and they stay bound from one menu to the next.
//
// On SQLite the caller's transaction has held the write lock since before the read, so the
// condition as the row was read settles the write: on() only notes the menu's rowid, and finish()
// runs the writes once the read is over, each finding its menu by rowid with no seek in the key's
// index and no cursor of the read to restore. On PostgreSQL a concurrent call may have decided
// since the read: on() runs the write at once, finding the menu by its key, and the write's own
// condition decides.
class MenuWrite {
public:
    MenuWrite(const Database &db, const QString &setAndCondition);
    StatementRun &statement() { return update_; }
    // Writes the menu of `row`, where `holdsAsRead` tells whether the write's condition holds for
    // the row as read; whether the write changes (or, on SQLite, will change) the menu.
    bool on(const StatementRun &row, bool holdsAsRead);
    // Runs the writes on() left for the end of the read, calling `afterEach` after every write
    // that changed a menu. A noted write that changes nothing means the condition as read and the
    // statement's disagree: it throws std::runtime_error, for the caller's transaction to undo all.
    void finish(const std::function<void()> &afterEach);
    // The approval of the menu of `row` as stored now, for a menu on() did not change: it may have
    // met another call's decision, committed on PostgreSQL since the rows were read (read again
    // there); on SQLite the row read is the row stored.
    MenuApproval storedApproval(const StatementRun &row);

private:
    void bindMenu(StatementRun &q, int position, const StatementRun &row) const;
    // Runs the UPDATE on the menu bound; whether it changed it.
    bool write();

    bool onPostgres_;
    int menuAt_; // the position of the menu's first value
    StatementRun update_;
    std::optional<StatementRun> approval_; // PostgreSQL only: reads a menu's approval anew
    int written_ = 0;                      // PostgreSQL: the menus on() changed
    std::vector<qint64> pending_;          // SQLite: the rowids of the menus to write at finish()
};

// Appends a menu row to a packet of the grid's fields as getDados sends it: unmarked, empty
// optional texts as Null, stamps as stored; with `approval`, its values in place of those read.
void appendGridRow(ds::PacketBuilder &grid, const StatementRun &row, const MenuApproval *approval = nullptr);

} // namespace appserver
