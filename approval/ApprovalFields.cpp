#include "ApprovalFields.h"

#include "AprovCardMatrContract.h"

using ds::FieldDef;
using ds::fieldNamed;

namespace approval {

QVector<FieldDef> aprovCardMatrFields()
{
    const QVector<FieldDef> packet = contracts::aprovCardMatr::gridFields();
    const auto field = [&](const char *name) { return fieldNamed(packet, QLatin1String(name)); };
    return {
        field("DTLIMAPROVMATR"),
        field("IDMARCADO").noProviderFlags(),
        field("CDFILIAL").label("Código").width(6).mask(">aaaa;0; ").noProviderFlags(),
        field("NMFILIAL").label("Nome").noProviderFlags(),
        field("CDSERVFILI").label("Código").noProviderFlags(),
        field("NMSERVICO").label("Nome").noProviderFlags(),
        field("DTAPROCARDFILI").noProviderFlags(),
        field("CDOPERAPROCARDMATR").noProviderFlags(),
        field("NMOPERADOR").noProviderFlags(),
        field("DTAPROCARDMATR").noProviderFlags(),
        field("DSOBSAPROCARDMATR").label("Observação da Matriz").noProviderFlags(),
        field("DTMESCARDAPROV").noProviderFlags(),
        FieldDef::text("DTAPROVFILIAL", 50).label("Aprovação da Filial").asCalculated(),
        FieldDef::text("DTAPROVMATRIZ", 50).label("Aprovação da Matriz").asCalculated(),
        field("IDRESTRAPROVCARD"),
    };
}

QVector<FieldDef> observacaoFields()
{
    return contracts::aprovCardMatr::observationFields();
}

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
