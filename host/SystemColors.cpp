/*
 * Maps colour names to fixed colours, whatever the desktop theme, and sets widget backgrounds.
 */
#include "host/SystemColors.h"

#include <QWidget>

namespace host {

QColor systemColor(const QString &name)
{
    if (name == QLatin1String("clBtnFace"))
        return QColor(240, 240, 240);
    if (name == QLatin1String("clInfoBk"))
        return QColor(255, 255, 225);
    if (name == QLatin1String("clWindow"))
        return QColor(Qt::white);
    if (name == QLatin1String("clBlue"))
        return QColor(Qt::blue);
    return {};
}

void setBackgroundColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    // Makes Qt fill the widget with its Window role even where the widget would paint no
    // background itself.
    widget->setAutoFillBackground(true);
}

} // namespace host
