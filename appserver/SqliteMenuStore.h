#pragma once

#include "appserver/MenuStore.h"

namespace appserver {

// The menu store on SQLite. The caller's transaction holds the write lock from before the read
// (Transaction begins IMMEDIATE), so the condition as the row was read settles each write: the
// writes wait for the read to end and find their menus by rowid, with no seek in the key's index
// and no cursor of the read to restore.
class SqliteMenuStore : public MenuStore {
public:
    explicit SqliteMenuStore(const Database &db);
    ds::DataPacket writeMarked(const MenuFilter &filter, qsizetype expectedRows, const MenuChange &change,
                               const MarkedMenus &marked) const override;
    // A few hundred entries a statement, the last ones one by one.
    void appendHistory(const QVector<MenuDecision> &decided, QByteArrayView action, QByteArrayView operatorCode,
                       qint64 when) const override;

private:
    QString historyTexts_[2]; // the history's INSERT of a full batch of rows, and of one row, built once
};

} // namespace appserver
