/*
 * Answers whether a filter leaves any row by loading the source's data into a throwaway data set;
 * a closed source gives false.
 */
#include "platform/dataset/FilteredCopy.h"

#include "platform/dataset/ClientDataSet.h"

namespace ds {

bool anyRowMatches(const ClientDataSet &source, const QString &filter)
{
    if (!source.Active())
        return false;
    ClientDataSet copy(QStringLiteral("cópia filtrada de %1").arg(source.Name()));
    copy.setData(source.Data());
    copy.setFiltered(false);
    copy.setFilter(filter);
    copy.setFiltered(true);
    return !copy.IsEmpty();
}

} // namespace ds
