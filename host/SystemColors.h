#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace host {

// The named system colours that layouts use ("clBtnFace", "clInfoBk", "clWindow", "clBlue").
// An unknown name gives an invalid colour.
QColor systemColor(const QString &name);
// Paints an edit's, combo's or grid's background in the colour (its Base and Window roles).
void setBackgroundColor(QWidget *widget, const QColor &color);

} // namespace host
