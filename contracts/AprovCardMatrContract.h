#pragma once

#include "platform/rpc/MethodContract.h"

namespace contracts::aprovCardMatr {

// The module "QMV31500.rdmAprovCardMatr": everything the approval and report screens read, and
// the head office's approvals and withdrawals.
const ModuleContract &module();

// The names of the grid packet's fields, as the server, the screens and the benchmarks spell them.
namespace gridField {
inline constexpr char Deadline[] = "DTLIMAPROVMATR";
inline constexpr char Marked[] = "IDMARCADO";
inline constexpr char Branch[] = "CDFILIAL";
inline constexpr char BranchName[] = "NMFILIAL";
inline constexpr char Service[] = "CDSERVFILI";
inline constexpr char ServiceName[] = "NMSERVICO";
inline constexpr char BranchApproval[] = "DTAPROCARDFILI";
inline constexpr char ApproverCode[] = "CDOPERAPROCARDMATR";
inline constexpr char ApproverName[] = "NMOPERADOR";
inline constexpr char Approval[] = "DTAPROCARDMATR";
inline constexpr char Observation[] = "DSOBSAPROCARDMATR";
inline constexpr char Month[] = "DTMESCARDAPROV";
inline constexpr char Restricted[] = "IDRESTRAPROVCARD";
} // namespace gridField

// The names of the observation packet's fields.
namespace observationField {
inline constexpr char Month[] = "DTMESCARDAPROVMATR";
inline constexpr char Text[] = "DSGERAPROCARDMATR";
} // namespace observationField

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
