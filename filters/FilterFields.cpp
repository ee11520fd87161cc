/*
 * Builds the column lists for the filter panel's data sets and local branch queries. The lists for
 * the server's packets take each field by name from the contract's definitions and add labels,
 * widths and flags, while the two lists for the local queries define their columns right here.
 */
#include "filters/FilterFields.h"

#include "contracts/AprovCardMatrContract.h"

using ds::FieldDef;
using ds::fieldNamed;

namespace filters {

QString branchMask()
{
    return QStringLiteral(">aaaa;0; ");
}

QVector<FieldDef> agrupFiliFields()
{
    const QVector<FieldDef> packet = contracts::aprovCardMatr::groupFields();
    return {fieldNamed(packet, "CDGRUPFILI").label("Código").width(15),
            fieldNamed(packet, "NMGRUPFILI").label("Nome").width(43)};
}

QVector<FieldDef> filialFields(int codeWidth, const QString &codeMask)
{
    const QVector<FieldDef> packet = contracts::aprovCardMatr::branchFields();
    return {fieldNamed(packet, "IDMARCADO").readOnlyField(),
            fieldNamed(packet, "CDFILIAL").label("Código").width(codeWidth).mask(codeMask),
            fieldNamed(packet, "NMFILIAL").label("Nome").width(48)};
}

QVector<FieldDef> servicoFields()
{
    const QVector<FieldDef> packet = contracts::aprovCardMatr::serviceFields();
    // CDCHAVE is hidden from the operator but must stay in the list: the service pick gathers its
    // selection keys from this column.
    return {fieldNamed(packet, "IDMARCADO").noProviderFlags(), fieldNamed(packet, "CDCHAVE").readOnlyField().hidden(),
            fieldNamed(packet, "NMFILIAL").label("Filial"), fieldNamed(packet, "CDSERVFILI").label("Código"),
            fieldNamed(packet, "NMSERVICO").label("Nome")};
}

QVector<FieldDef> branchQueryFields()
{
    // The branch pick reads its keys from CDFILIAL whichever source is attached, so this name must
    // match the one in filialFields.
    return {FieldDef::text("CDFILIAL", 4).label("Código").width(6).mask(branchMask()),
            FieldDef::text("NMFILIAL", 30).label("Nome").width(48)};
}

QVector<FieldDef> plainBranchQueryFields()
{
    return {FieldDef::text("CDFILIAL", 4).label("Código"), FieldDef::text("NMFILIAL", 30).label("Nome")};
}

} // namespace filters
