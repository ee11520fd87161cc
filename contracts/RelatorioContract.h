#pragma once

#include "MethodContract.h"

namespace contracts::relatorio {

// The module "rdmRelatorio": the rows of the host's reports, one query per report code.
// getRelatorio(code, parameters): `parameters` is the array of the report's query parameters as
// [name, value] pairs; the payload is the report's rows, a packet whose layout is the report's
// (packet `QMV31510` for the approval report).
const ModuleContract &module();

// The rows of the approval report QMV31510, ordered by branch, service and menu month.
QVector<ds::FieldDef> approvalReportFields();

} // namespace contracts::relatorio
