#include "ApprovalFields.h"

using ds::FieldDef;

namespace approval {

QVector<FieldDef> aprovCardMatrFields()
{
    return {
        FieldDef::dateTime("DTLIMAPROVMATR"),
        FieldDef::fixedText("IDMARCADO", 1).noProviderFlags(),
        FieldDef::text("CDFILIAL", 4).label("Código").width(6).mask(">aaaa;0; ").noProviderFlags(),
        FieldDef::text("NMFILIAL", 30).label("Nome").noProviderFlags(),
        FieldDef::text("CDSERVFILI", 5).label("Código").noProviderFlags(),
        FieldDef::text("NMSERVICO", 40).label("Nome").noProviderFlags(),
        FieldDef::dateTime("DTAPROCARDFILI").noProviderFlags(),
        FieldDef::text("CDOPERAPROCARDMATR", 12).noProviderFlags(),
        FieldDef::text("NMOPERADOR", 40).noProviderFlags(),
        FieldDef::dateTime("DTAPROCARDMATR").noProviderFlags(),
        FieldDef::text("DSOBSAPROCARDMATR", 80).label("Observação da Matriz").noProviderFlags(),
        FieldDef::dateTime("DTMESCARDAPROV").noProviderFlags(),
        FieldDef::text("DTAPROVFILIAL", 50).label("Aprovação da Filial").asCalculated(),
        FieldDef::text("DTAPROVMATRIZ", 50).label("Aprovação da Matriz").asCalculated(),
        FieldDef::text("IDRESTRAPROVCARD", 1),
    };
}

QVector<FieldDef> observacaoFields()
{
    return {FieldDef::dateTime("DTMESCARDAPROVMATR"), FieldDef::text("DSGERAPROCARDMATR", 2000)};
}

QVector<FieldDef> mesCardFields()
{
    return {FieldDef::text("DTMESCARD", 18).label("Mês").width(10).noProviderFlags(),
            FieldDef::dateTime("DTORDENA").hidden(), FieldDef::text("NMMES", 15).label(" ").asCalculated()};
}

QVector<FieldDef> parametrosFields()
{
    return {FieldDef::text("CDTIPOCUSTO", 2)};
}

} // namespace approval
