#pragma once

#include "appserver/Database.h"

#include <QDate>
#include <QMap>

namespace appserver {

// Fills an empty database with a small company: 3 branch groups, 12 branches with their
// services, cost types, contract restrictions, the menus of three months around `today`, the
// years of approved menus before them (see DemoHistory.h), and the operators whose passwords are
// given (code -> password; MATRIZ approves, FILIAL01 does not).
void fillDemoData(const Database &db, const QMap<QString, QString> &passwords, const QDate &today);

// The large month for measurements: `branches` branches with 5 services each, all linked to
// the operator, with menus for `month`; 40 branch groups. The branch codes keep the data model's
// width (see largeMonthBranchCode): a count beyond largeMonthBranchLimit() is refused.
void fillLargeMonth(const Database &db, int branches, const QDate &month, const QString &operatorCode,
                    const QString &password);

// The code of the large month's branch `n` (from 1), never wider than the data model's branch
// code: "0001" to "9999", then a letter and three letters or digits ("A000" to "ZZZZ"), in
// ascending byte order. Throws std::runtime_error outside 1 to largeMonthBranchLimit().
QString largeMonthBranchCode(int n);
int largeMonthBranchLimit();

} // namespace appserver
