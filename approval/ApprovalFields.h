#pragma once

#include "platform/dataset/FieldDef.h"

#include <QVector>

namespace approval {

// The approval rows, one per branch service (cdsAprovCardMatr).
QVector<ds::FieldDef> aprovCardMatrFields();
// The general observation of the month (cdsObservacao).
QVector<ds::FieldDef> observacaoFields();
// The months that have menus (cdsMesCard).
QVector<ds::FieldDef> mesCardFields();
// The branch's parameters (cdsParametros).
QVector<ds::FieldDef> parametrosFields();

} // namespace approval
