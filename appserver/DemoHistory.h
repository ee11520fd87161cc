#pragma once

#include "appserver/Database.h"

#include <QDate>

namespace appserver {

// The years of menus the demo company keeps before its three current months: every month from
// January, `demoHistoryYears` years before `today`'s year, up to the month before last month.
inline constexpr int demoHistoryYears = 24;

// The first month of the demo's history for `today` (its first day).
QDate demoHistoryStart(const QDate &today);

// Writes the demo company's past into a database that holds its branches, services, contracts and
// the head-office operator MATRIZ (see fillDemoData), inside the caller's transaction: a menu of
// every branch service for every month of the history, and the decisions on them as the server
// would have taken and recorded them. A branch approves its menu a few days before the month; the
// head office approves it, to the second, before the month's deadline (its last day), unless the
// branch never approved it, its contract refuses it (ContractRule, the server's own rule) or it
// was left undecided; a few approvals were withdrawn and given again, with a row observation.
// Every decision has its history entry, to the millisecond, under the operator who took it.
void fillDemoHistory(const Database &db, const QDate &today);

} // namespace appserver
