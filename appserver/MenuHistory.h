#pragma once

#include "appserver/Database.h"

#include <QVariant>

namespace appserver {

// The decisions recorded on one menu (branch, service, stored month) in the history table, as the
// packet `history`, oldest first; the operator's name is the one registered now (empty for an
// operator no longer registered). The caller checks that the branch is the operator's.
QVariant menuHistory(const Database &db, const QString &branch, const QString &service, qint64 month);

} // namespace appserver
