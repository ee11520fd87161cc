#pragma once

#include "appserver/Database.h"
#include "appserver/MenuGrid.h"
#include "appserver/StatementRun.h"
#include "appserver/WriteArguments.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace appserver {

// The part of a statement's condition that keeps a menu whose deadline has not passed: a
// deadline counts by its day, and an empty one has passed. Its value is today's stamp.
inline constexpr const char *WithinDeadline = " AND DTLIMAPROVMATR >= ?";

// A decision stored on a menu, for the history: its key and its row observation as stored, in
// the database's bytes (an empty observation for none).
struct MenuDecision {
    QByteArray branch, service;
    qint64 month = 0;
    QByteArray observation;
};

// A change of the head office's approval that the rules ask of the marked menus: the SET list
// and the condition of an UPDATE of CARDAPIO ("A = ? WHERE B IS NULL"), the binding of their
// values from position 0, and the approval a menu the change changed shows in the grid.
struct MenuChange {
    QString setAndCondition;
    std::function<void(StatementRun &)> bind;
    MenuApproval leaves;
};

// What the rules say of the menus a write reads, in the grid's order, and what they learn back.
struct MarkedMenus {
    // Of a menu read: nothing when it is not to be written (the grid shows it as read); otherwise
    // whether the change's condition holds for the menu as read.
    std::function<std::optional<bool>(const StatementRun &)> toWrite;
    // Of each menu toWrite named, in the order it named them, as soon as the store knows (a store
    // that writes menus by batches names each batch's menus before it learns of the first):
    // whether the change changes it, and when it does not, the head office's approval it keeps as
    // stored now.
    std::function<void(const StatementRun &, bool changed, const MenuApproval &kept)> written;
    // Once every menu is read, before any write the store keeps for the end: may refuse the call.
    std::function<void()> afterRead;
    // After each write that changed a menu.
    std::function<void()> afterEachWrite;
};

// The menus, their history of decisions and the month's observation, in front of the database.
// Every write runs in the caller's transaction. One implementation per database: the way a
// write is kept consistent with the read it follows (the locking strategy) is each store's own.
class MenuStore {
public:
    // The store of the database's kind.
    static std::unique_ptr<MenuStore> open(const Database &db);
    virtual ~MenuStore() = default;

    // Hands each menu the filter keeps to `each`, in the grid's order (by month, branch,
    // service). Texts stay the database's bytes unless a selection or a group needs the codes
    // compared. The columns are MenuColumn's.
    void eachMenu(const MenuFilter &filter, const std::function<void(const StatementRun &)> &each) const;
    // The grid of the menus the filter keeps, as getDados sends it.
    ds::DataPacket grid(const MenuFilter &filter) const;
    // Reads the menus the filter keeps, applies `change` to those `marked` names, and answers
    // the grid as getDados sends it with the approvals as the write left them. `expectedRows`
    // sizes the packet's columns once. A menu whose condition held as read but not when written
    // throws std::runtime_error, for the caller's transaction to undo all.
    virtual ds::DataPacket writeMarked(const MenuFilter &filter, qsizetype expectedRows, const MenuChange &change,
                                       const MarkedMenus &marked) const = 0;
    // The history's entries of `action` ("A" or "C") for the decisions just stored, stamped with
    // the operator and the time given.
    virtual void appendHistory(const QVector<MenuDecision> &decided, QByteArrayView action,
                               QByteArrayView operatorCode, qint64 when) const = 0;

    // The month's general observation as the observation packet (no row for none).
    ds::DataPacket observation(qint64 month) const;
    // Replaces the month's general observation; nothing without one.
    void saveObservation(const std::optional<QString> &text, qint64 month) const;
    // Stores the requested rows' changed observations, on menus of `month` whose deadline has
    // not passed `today`.
    void storeRowObservations(const QVector<GridRowRequest> &rows, qint64 month, qint64 today) const;

protected:
    // `menuExtra` is appended to the menus' SELECT list (the columns after MenuColumn's shared
    // ones).
    MenuStore(const Database &db, QString menuExtra);
    // Hands each menu the filter keeps to `each`, then the run to `atEnd` (if given), its rows
    // still there.
    void readMenus(const MenuFilter &filter, const std::function<void(StatementRun &)> &each,
                   const std::function<void(StatementRun &)> &atEnd = {}) const;

    const Database &db_;

private:
    // Built once a store: every call runs the same text, kept prepared on the connection.
    QString menuSelect_; // the menus' SELECT list and FROM clause, up to the operator's value
};

} // namespace appserver
