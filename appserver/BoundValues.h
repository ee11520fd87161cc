#pragma once

#include "appserver/StatementRun.h"

#include <QVariantList>

namespace appserver {

// Binds values to a run in their order, from position 0, for the statements whose values come as
// a list (seeded data, one-off administration): a null of any type as NULL, integers and booleans
// as integers, reals as reals, anything else as its text. Statements run per row bind typed
// values themselves.
void bindValues(StatementRun &run, const QVariantList &values);

// Runs a statement that returns no rows with these values bound in their order; returns the rows
// it changed.
int runWith(const Database &db, const QString &sql, const QVariantList &values);

} // namespace appserver
