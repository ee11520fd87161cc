#pragma once

#include "platform/dataset/RowTotals.h"

#include <QDate>
#include <QVariant>

namespace approval {

// What the status line counts among the loaded month's menus, in the order of its tests.
enum MenuTotal {
    WaitingForHeadOffice, // approved by the branch, not yet by the head office
    ApprovedByHeadOffice,
    PastDeadline,
    Restricted, // the branch's menus are approved only within its contract
    MarkedNow,
    MenuTotalCount
};

// Whether an approval deadline has passed on `today`, by the calendar day: a menu may still be
// decided on its deadline's day; an empty deadline counts as passed.
bool deadlinePassed(const QVariant &deadline, const QDate &today);

// The tests of the grid's rows (a data set with the grid's fields) for each MenuTotal.
QVector<ds::RowTotals::Test> menuTotalTests(const ds::ClientDataSet &grid);

// The status line of the counts: "Cardápios do mês: 6 · aguardando a matriz: 2 · ...".
QString menuTotalsText(const ds::RowTotals &totals);

} // namespace approval
