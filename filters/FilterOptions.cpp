/*
 * Fills in the two presets that let one filter panel serve both the approval and the report
 * screen. Whatever a preset does not set keeps the struct's default, so the report's flags stay
 * false and its group label stays empty.
 */
#include "filters/FilterOptions.h"

#include "filters/FilterFields.h"
#include "filters/FilterQueries.h"

namespace filters {

FilterOptions FilterOptions::approval()
{
    FilterOptions o;
    o.waitOverGroupLookup = true;
    o.waitOverBranchPick = true;
    o.focusListaServFirst = true;
    o.groupLabel = QStringLiteral("lblGrupFili");
    o.branchQueryAttached = true;
    o.cdsFilialFields = filialFields(5, {});
    o.qryFilialFields = branchQueryFields();
    o.qryModuFiliSQL = qryModuFiliText(QStringLiteral("F.CDFILIAL"));
    return o;
}

FilterOptions FilterOptions::report()
{
    FilterOptions o;
    o.cdsFilialFields = filialFields(6, branchMask());
    o.qryFilialFields = plainBranchQueryFields();
    o.qryModuFiliSQL = qryModuFiliText(QStringLiteral("FO.CDFILIAL"));
    return o;
}

} // namespace filters
