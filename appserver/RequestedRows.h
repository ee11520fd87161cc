#pragma once

#include "appserver/WriteArguments.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QVector>

namespace appserver {

// The rows a write request names, by key, checked off as the operator's menus are read: a
// request may touch only menus getDados would show for its selection and month. Rows of one key
// named twice share their slot.
class RequestedRows {
public:
    struct Slot {
        bool marked = false;    // by any of the request's rows of its key
        bool taken = false;     // found among the menus read
        qsizetype firstRow = 0; // the first of the request's rows of its key
    };

    // Refuses a row of another month than the request's.
    explicit RequestedRows(const WriteArguments &w);

    // Checks off the menu of this key (the database's bytes); null for a menu the request does
    // not name.
    const Slot *take(QByteArrayView branch, QByteArrayView service);
    // Refuses the call when a row it names was not among the menus read.
    void requireAllTaken() const;

private:
    bool isSlotOf(qsizetype slot, QByteArrayView branch, QByteArrayView service) const;
    void index();

    const WriteArguments &w_;
    QVector<Slot> slots_;
    QHash<QByteArray, qsizetype> index_; // of the slots, by key; built on the first lookup it serves
    QVector<qsizetype> slotOf_;          // of each of the request's rows
    qsizetype taken_ = 0;
    qsizetype next_ = 0; // the slot after the one last taken
    QByteArray key_;     // the key of the menu being looked up, its buffer kept from one to the next
};

} // namespace appserver
