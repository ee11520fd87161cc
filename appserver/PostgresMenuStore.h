#pragma once

#include "appserver/MenuStore.h"

namespace appserver {

// The menu store on PostgreSQL, where another server instance may decide on a menu between the
// read and the write: the rows are all read first, each write runs as its menu is handed on,
// finding it by its key, and the statement's own condition decides. A menu it did not change is
// read again for the approval another call may have committed since.
class PostgresMenuStore : public MenuStore {
public:
    explicit PostgresMenuStore(const Database &db);
    ds::DataPacket writeMarked(const MenuFilter &filter, qsizetype expectedRows, const MenuChange &change,
                               const MarkedMenus &marked) const override;
};

} // namespace appserver
