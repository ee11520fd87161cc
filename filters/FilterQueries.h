#pragma once

#include "FilterFields.h"

#include <QStringList>

namespace filters {

// The local queries' texts, line by line. qryFilial lists the operator's branches in code
// order; qryModuFili gives the branch in process when the operator is linked to it.
QStringList qryFilialText();
QStringList qryModuFiliText(Screen screen);

} // namespace filters
