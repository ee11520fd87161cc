/*
 * Turns layout text into grid columns, skipping lines without a field name.
 */
#include "platform/ui/GridColumn.h"

#include <QStringList>

namespace ui {

QVector<GridColumn> GridColumn::parseList(const QString &text)
{
    QVector<GridColumn> columns;
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.trimmed().split('|');
        if (parts.isEmpty() || parts[0].isEmpty())
            continue;
        GridColumn c;
        // Missing parts keep their defaults: "NAME" alone gets an empty title and width 64. A
        // width that is not a number becomes 0.
        c.FieldName = parts[0].trimmed();
        if (parts.size() > 1)
            c.Title = parts[1];
        if (parts.size() > 2)
            c.Width = parts[2].trimmed().toInt();
        columns.push_back(c);
    }
    return columns;
}

} // namespace ui
