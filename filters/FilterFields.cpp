#include "FilterFields.h"

using ds::FieldDef;

namespace filters {

static const QString branchMask = QStringLiteral(">aaaa;0; ");

QVector<FieldDef> agrupFiliFields()
{
    return {FieldDef::text("CDGRUPFILI", 10).label("Código").width(15),
            FieldDef::text("NMGRUPFILI", 40).label("Nome").width(43)};
}

QVector<FieldDef> filialFields(Screen screen)
{
    const FieldDef code = screen == Screen::Approval
                              ? FieldDef::text("CDFILIAL", 4).label("Código").width(5)
                              : FieldDef::text("CDFILIAL", 4).label("Código").width(6).mask(branchMask);
    return {FieldDef::fixedText("IDMARCADO", 1).readOnlyField(), code,
            FieldDef::text("NMFILIAL", 30).label("Nome").width(48)};
}

QVector<FieldDef> servicoFields()
{
    return {FieldDef::fixedText("IDMARCADO", 1).noProviderFlags(),
            FieldDef::text("CDCHAVE", 9).readOnlyField().hidden(), FieldDef::text("NMFILIAL", 30).label("Filial"),
            FieldDef::text("CDSERVFILI", 5).label("Código"), FieldDef::text("NMSERVICO", 40).label("Nome")};
}

QVector<FieldDef> qryFilialFields(Screen screen)
{
    if (screen == Screen::Report)
        return {FieldDef::text("CDFILIAL", 4).label("Código"), FieldDef::text("NMFILIAL", 30).label("Nome")};
    return qryModuFiliFields();
}

QVector<FieldDef> qryModuFiliFields()
{
    return {FieldDef::text("CDFILIAL", 4).label("Código").width(6).mask(branchMask),
            FieldDef::text("NMFILIAL", 30).label("Nome").width(48)};
}

} // namespace filters
