#include "TButtonFlat.h"

#include <QIcon>
#include <QPixmap>

namespace host {

TButtonFlat::TButtonFlat(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
}

void TButtonFlat::setGlyph(const QString &resource)
{
    glyph_ = resource;
    updateIcon();
}

void TButtonFlat::setNumGlyphs(int count)
{
    numGlyphs_ = qBound(1, count, 2);
    updateIcon();
}

void TButtonFlat::updateIcon()
{
    const QPixmap all(glyph_);
    if (all.isNull()) {
        setIcon(QIcon());
        return;
    }
    const int w = numGlyphs_ == 2 ? all.width() / 2 : all.width();
    QIcon icon;
    icon.addPixmap(all.copy(0, 0, w, all.height()), QIcon::Normal);
    if (numGlyphs_ == 2)
        icon.addPixmap(all.copy(w, 0, w, all.height()), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(w, all.height()));
}

void TButtonFlat::Click()
{
    if (isEnabled())
        click();
}

} // namespace host
