/*
 * Supplies the SQL of the two local branch queries. Both join FILIAL with FILIOPER, so an operator
 * gets only linked branches, and their parameters must be set before they run.
 */
#include "filters/FilterQueries.h"

namespace filters {

QStringList qryFilialText()
{
    return {"SELECT   FO.CDFILIAL, F.NMFILIAL", "FROM     FILIAL F, FILIOPER FO",
            "WHERE    FO.CDOPERADOR = :P_CDOPERADOR AND", "         FO.CDFILIAL   = F.CDFILIAL",
            "ORDER BY FO.CDFILIAL "};
}

QStringList qryModuFiliText(const QString &codeColumn)
{
    return {"SELECT   " + codeColumn + ", F.NMFILIAL", "FROM     FILIAL F, FILIOPER FO",
            "WHERE    FO.CDOPERADOR = :P_CDOPERADOR AND", "         FO.CDFILIAL   = F.CDFILIAL    AND",
            "         F.CDFILIAL    = :P_CDFILIAL"};
}

} // namespace filters
