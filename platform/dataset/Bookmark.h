#pragma once

#include <QtGlobal>

namespace ds {

// A remembered row of a data set. It stays valid across edits, posts and filters and becomes
// invalid once the row is deleted or the data set's rows are replaced by another packet.
struct Bookmark {
    quint64 rowId = 0;
    quint64 generation = 0;
    bool isNull() const { return rowId == 0; }
};

} // namespace ds
