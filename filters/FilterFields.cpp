#include "FilterFields.h"

#include "AprovCardMatrContract.h"

using ds::FieldDef;
using ds::fieldNamed;

namespace filters {

static const QString branchMask = QStringLiteral(">aaaa;0; ");

QVector<FieldDef> agrupFiliFields()
{
    const QVector<FieldDef> packet = contracts::aprovCardMatr::groupFields();
    return {fieldNamed(packet, "CDGRUPFILI").label("Código").width(15),
            fieldNamed(packet, "NMGRUPFILI").label("Nome").width(43)};
}

QVector<FieldDef> filialFields(Screen screen)
{
    const QVector<FieldDef> packet = contracts::aprovCardMatr::branchFields();
    const FieldDef code = fieldNamed(packet, "CDFILIAL").label("Código");
    return {fieldNamed(packet, "IDMARCADO").readOnlyField(),
            screen == Screen::Approval ? code.width(5) : code.width(6).mask(branchMask),
            fieldNamed(packet, "NMFILIAL").label("Nome").width(48)};
}

QVector<FieldDef> servicoFields()
{
    const QVector<FieldDef> packet = contracts::aprovCardMatr::serviceFields();
    return {fieldNamed(packet, "IDMARCADO").noProviderFlags(), fieldNamed(packet, "CDCHAVE").readOnlyField().hidden(),
            fieldNamed(packet, "NMFILIAL").label("Filial"), fieldNamed(packet, "CDSERVFILI").label("Código"),
            fieldNamed(packet, "NMSERVICO").label("Nome")};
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
