#include "MdiChild.h"

#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace host {

void showMdiChild(QMdiArea *area, QWidget *form)
{
    QMdiSubWindow *sub = nullptr;
    for (QMdiSubWindow *w : area->subWindowList())
        if (w->widget() == form)
            sub = w;
    if (!sub) {
        sub = area->addSubWindow(form, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                                           Qt::MSWindowsFixedSizeDialogHint);
        sub->setWindowIcon(QIcon(QStringLiteral(":/host/glyphs/confirma.xpm")));
        QObject::connect(form, &QObject::destroyed, sub, &QObject::deleteLater);
        sub->adjustSize();
        sub->move(qMax(0, (area->width() - sub->width()) / 2), qMax(0, (area->height() - sub->height()) / 3));
    }
    sub->show();
    sub->raise();
    area->setActiveSubWindow(sub);
}

} // namespace host
