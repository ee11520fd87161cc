#pragma once

#include <QStringList>

namespace filters {

// The local queries' texts, line by line. qryFilial lists the operator's branches in code
// order; qryModuFili gives the branch in process when the operator is linked to it, its code
// taken from `codeColumn` ("F.CDFILIAL" or "FO.CDFILIAL", the same value by the join).
QStringList qryFilialText();
QStringList qryModuFiliText(const QString &codeColumn);

} // namespace filters
