#pragma once

#include "appserver/MenuStore.h"

namespace appserver {

// The menu store on PostgreSQL, where another server instance may decide on a menu between the
// read and the write: the rows are all read first, then the marked ones are written by batches,
// one UPDATE a batch finding them by their keys, and the statement's own condition decides. The
// menus of a batch it did not change are read again, in one SELECT, for the approval another call
// may have committed since. The history of a call is one INSERT.
class PostgresMenuStore : public MenuStore {
public:
    // The marked menus one UPDATE writes: a month of ten thousand menus in one statement, which
    // measured faster than batches of 2,000 (each batch is a statement planned and run); a larger
    // selection is written 10,000 at a time, so a statement's key arrays stay within a few hundred
    // kilobytes.
    static constexpr int WriteBatch = 10000;

    // `writeBatch` is WriteBatch but in tests, where a few menus reach a batch's end.
    explicit PostgresMenuStore(const Database &db, int writeBatch = WriteBatch);
    ds::DataPacket writeMarked(const MenuFilter &filter, qsizetype expectedRows, const MenuChange &change,
                               const MarkedMenus &marked) const override;
    void appendHistory(const QVector<MenuDecision> &decided, QByteArrayView action, QByteArrayView operatorCode,
                       qint64 when) const override;

private:
    int writeBatch_;
};

} // namespace appserver
