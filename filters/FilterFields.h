#pragma once

#include "platform/dataset/FieldDef.h"

#include <QVector>

namespace filters {

// The edit mask of a branch code shown in a list.
QString branchMask();
// Branch groups (cdsAgrupFili).
QVector<ds::FieldDef> agrupFiliFields();
// Branches of a group (cdsFilial), the code shown `codeWidth` wide with `codeMask`.
QVector<ds::FieldDef> filialFields(int codeWidth, const QString &codeMask);
// Services of the chosen branches (cdsServico).
QVector<ds::FieldDef> servicoFields();
// Columns of the local branch queries: with the code's mask and the name's width (qryModuFili,
// and the approval screen's qryFilial), or with default display settings.
QVector<ds::FieldDef> branchQueryFields();
QVector<ds::FieldDef> plainBranchQueryFields();

} // namespace filters
