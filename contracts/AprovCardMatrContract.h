#pragma once

#include "MethodContract.h"

namespace contracts::aprovCardMatr {

// The module "QMV31500.rdmAprovCardMatr": everything the approval and report screens read, and
// the head office's approvals and withdrawals.
const ModuleContract &module();

// The packets the module sends, their fields in order.
QVector<ds::FieldDef> gridFields();        // getDados element 1, confirmar element 1, cancelar
QVector<ds::FieldDef> observationFields(); // getDados element 0, confirmar element 0
QVector<ds::FieldDef> groupFields();       // getGrupoFili
QVector<ds::FieldDef> branchFields();      // getFiliaisdoGrupo
QVector<ds::FieldDef> serviceFields();     // getServico
QVector<ds::FieldDef> monthFields();       // getMesCardapio
QVector<ds::FieldDef> parameterFields();   // getParametros element 0
QVector<ds::FieldDef> restrictionFields(); // getRestricoesCardapio element 2
QVector<ds::FieldDef> historyFields();     // getHistoricoCardapio

} // namespace contracts::aprovCardMatr
