#pragma once

#include "platform/rpc/MethodContract.h"

namespace contracts::custProd {

// The module "HZT64218.rdmCustProd": the cost types, for the host's cost-type routines.
const ModuleContract &module();

QVector<ds::FieldDef> costTypeFields(); // getTiposCusto

} // namespace contracts::custProd
