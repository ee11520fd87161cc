/*
 * Builds the field definitions for the approval screen's data sets from the server contract's own
 * packets. The grid and month lists pick contract fields by name and add labels, widths and
 * calculated columns, while the observation and parameter lists are passed on as the contract
 * gives them.
 */
#include "approval/ApprovalFields.h"

#include "contracts/AprovCardMatrContract.h"

using ds::FieldDef;
using ds::fieldNamed;

namespace approval {

QVector<FieldDef> aprovCardMatrFields()
{
    const QVector<FieldDef> packet = contracts::aprovCardMatr::gridFields();
    // Looking each field up in the contract's packet keeps its type and size in one place; what is
    // added here concerns display and provider flags.
    const auto field = [&](const char *name) { return fieldNamed(packet, QLatin1String(name)); };
    using namespace contracts::aprovCardMatr::gridField;
    return {
        field(Deadline),
        field(Marked).noProviderFlags(),
        field(Branch).label("Código").width(6).mask(">aaaa;0; ").noProviderFlags(),
        field(BranchName).label("Nome").noProviderFlags(),
        field(Service).label("Código").noProviderFlags(),
        field(ServiceName).label("Nome").noProviderFlags(),
        field(BranchApproval).noProviderFlags(),
        field(ApproverCode).noProviderFlags(),
        field(ApproverName).noProviderFlags(),
        field(Approval).noProviderFlags(),
        field(Observation).label("Observação da Matriz").noProviderFlags(),
        field(Month).noProviderFlags(),
        FieldDef::text("DTAPROVFILIAL", 50).label("Aprovação da Filial").asCalculated(),
        FieldDef::text("DTAPROVMATRIZ", 50).label("Aprovação da Matriz").asCalculated(),
        field(Restricted),
    };
}

QVector<FieldDef> observacaoFields()
{
    return contracts::aprovCardMatr::observationFields();
}

// DTORDENA is hidden but needed: the screen derives the shown month text, the NMMES month name and
// the suggested row from its date.
QVector<FieldDef> mesCardFields()
{
    const QVector<FieldDef> packet = contracts::aprovCardMatr::monthFields();
    return {fieldNamed(packet, "DTMESCARD").label("Mês").width(10).noProviderFlags(),
            fieldNamed(packet, "DTORDENA").hidden(), FieldDef::text("NMMES", 15).label(" ").asCalculated()};
}

QVector<FieldDef> parametrosFields()
{
    return contracts::aprovCardMatr::parameterFields();
}

} // namespace approval
