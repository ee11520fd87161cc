#include "FilterQueries.h"

namespace filters {

QStringList qryFilialText()
{
    return {"SELECT   FO.CDFILIAL, F.NMFILIAL", "FROM     FILIAL F, FILIOPER FO",
            "WHERE    FO.CDOPERADOR = :P_CDOPERADOR AND", "         FO.CDFILIAL   = F.CDFILIAL",
            "ORDER BY FO.CDFILIAL "};
}

QStringList qryModuFiliText(Screen screen)
{
    if (screen == Screen::Report)
        return {"SELECT   FO.CDFILIAL, F.NMFILIAL", "FROM     FILIAL F, FILIOPER FO",
                "WHERE    FO.CDOPERADOR = :P_CDOPERADOR AND", "         FO.CDFILIAL   = F.CDFILIAL    AND",
                "         F.CDFILIAL    = :P_CDFILIAL"};
    return {"SELECT F.CDFILIAL, F.NMFILIAL", "FROM   FILIAL F, FILIOPER FO", "WHERE  FO.CDOPERADOR = :P_CDOPERADOR AND",
            "       FO.CDFILIAL   = F.CDFILIAL    AND", "       F.CDFILIAL    = :P_CDFILIAL"};
}

} // namespace filters
