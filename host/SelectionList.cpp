/*
 * Converts between a list of keys and the selection text.
 */
#include "SelectionList.h"

namespace host {

QString formatSelection(const QStringList &keys)
{
    if (keys.isEmpty())
        return {};
    return QStringLiteral("_") + keys.join('_') + QStringLiteral("_");
}

QStringList selectionKeys(const QString &text)
{
    // The outer underscores leave empty pieces, which are skipped: "_0001_0003_" gives 0001 and
    // 0003.
    return text.split('_', Qt::SkipEmptyParts);
}

} // namespace host
