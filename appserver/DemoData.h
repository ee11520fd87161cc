#pragma once

#include "Database.h"

#include <QDate>
#include <QMap>

namespace appserver {

// Fills an empty database with a small company: 3 branch groups, 12 branches with their
// services, cost types, contract restrictions, the menus of three months around `today`, and
// the operators whose passwords are given (code -> password; MATRIZ approves, FILIAL01 does not).
void fillDemoData(const Database &db, const QMap<QString, QString> &passwords, const QDate &today);

// The large month for measurements: `branches` branches with 5 services each, all linked to
// the operator, with menus for `month`; 40 branch groups.
void fillLargeMonth(const Database &db, int branches, const QDate &month, const QString &operatorCode,
                    const QString &password);

} // namespace appserver
