#pragma once

#include <QString>
#include <QVector>

namespace ui {

// A column of a data grid: the field it shows, its title (empty: the field's display label)
// and its width in pixels.
struct GridColumn {
    QString FieldName;
    QString Title;
    int Width = 64;

    // Parses the layout form "FIELD|Title|width" with one column per line.
    static QVector<GridColumn> parseList(const QString &text);
};

} // namespace ui
