#pragma once

#include "WriteArguments.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

namespace appserver {

// The rows a write request names, by key, checked off as the operator's menus are read: a
// request may touch only menus getDados would show for its selection and month.
class RequestedRows {
public:
    // Refuses a row of another month than the request's.
    explicit RequestedRows(const WriteArguments &w);

    // Checks off the menu of this key (the database's bytes); whether the request marks it.
    // Null for a menu the request does not name.
    const bool *take(QByteArrayView branch, QByteArrayView service);
    // Refuses the call when a row it names was not among the menus read.
    void requireAllTaken() const;

private:
    struct Slot {
        bool marked = false;
        bool taken = false;
    };
    const WriteArguments &w_;
    QHash<QByteArray, Slot> slots_;
    qsizetype taken_ = 0;
    QByteArray key_; // the key of the menu being looked up, its buffer kept from one to the next
};

} // namespace appserver
