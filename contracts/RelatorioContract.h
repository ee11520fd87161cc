#pragma once

#include "platform/rpc/MethodContract.h"

#include <QStringList>

namespace contracts::relatorio {

// The module "rdmRelatorio": the rows of the host's reports, one query per report code.
// getRelatorio(code, parameters): `parameters` is the array of the report's query parameters as
// [name, value] pairs; the payload is the report's rows, a packet whose layout is the report's
// (packet `QMV31510` for the approval report).
// getRelatorioParte(code, parameters, after, limit): the same rows a part at a time, for a
// caller that shows the fetch's progress and may stop it. `after` is Null for the first part,
// then the key [CDFILIAL, CDSERVFILI, DTMESCARD] of the last row received; `limit` (an integer,
// 1 to maxPartRows) bounds the part. The payload is [rows, count]: the count of all the report's
// rows comes with the first part, Null with the others. A part shorter than `limit` is the last.
const ModuleContract &module();

// The fields of a part's key, in the report's order.
QStringList partKeyFields();

// The most rows one part of getRelatorioParte may ask for.
constexpr int maxPartRows = 20000;

// The rows of the approval report QMV31510, ordered by branch, service and menu month.
QVector<ds::FieldDef> approvalReportFields();

} // namespace contracts::relatorio
