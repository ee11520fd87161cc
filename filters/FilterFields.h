#pragma once

#include "FieldDef.h"

#include <QVector>

namespace filters {

// Which screen's copy of the filter panel: the two differ in a few display settings.
enum class Screen { Approval, Report };

// Branch groups (cdsAgrupFili).
QVector<ds::FieldDef> agrupFiliFields();
// Branches of a group (cdsFilial).
QVector<ds::FieldDef> filialFields(Screen screen);
// Services of the chosen branches (cdsServico).
QVector<ds::FieldDef> servicoFields();
// Columns of the local branch queries (qryFilial, qryModuFili).
QVector<ds::FieldDef> qryFilialFields(Screen screen);
QVector<ds::FieldDef> qryModuFiliFields();

} // namespace filters
