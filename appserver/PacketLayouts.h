#pragma once

#include "FieldDef.h"

#include <QVector>

namespace appserver {

// The fields of the packets the server sends, in their order.
QVector<ds::FieldDef> gridFields();        // getDados element 1, confirmar, cancelar
QVector<ds::FieldDef> observationFields(); // getDados element 0
QVector<ds::FieldDef> groupFields();       // getGrupoFili
QVector<ds::FieldDef> branchFields();      // getFiliaisdoGrupo
QVector<ds::FieldDef> serviceFields();     // getServico
QVector<ds::FieldDef> monthFields();       // getMesCardapio
QVector<ds::FieldDef> parameterFields();   // getParametros element 0
QVector<ds::FieldDef> costTypeFields();    // rdmCustProd.getTiposCusto

} // namespace appserver
