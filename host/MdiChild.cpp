#include "host/MdiChild.h"

#include <QApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

namespace host {

namespace {

// Clicks in the MDI area never move the keyboard focus by themselves: the child windows (like the
// area) take the focus only when code gives it, so a press on a flat button or on an empty part
// of a panel leaves the focus on the control that had it, and no exit handler runs. A press
// inside a child window that is not the active one activates it instead, which gives the focus
// back to the control that had it when that window was left.
class ClickActivation : public QObject {
public:
    explicit ClickActivation(QMdiArea *area) : QObject(area), area_(area)
    {
        setObjectName(name());
        qApp->installEventFilter(this);
    }

    static void install(QMdiArea *area)
    {
        if (!area->findChild<QObject *>(name(), Qt::FindDirectChildrenOnly))
            new ClickActivation(area);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType())
            activateChildOf(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static QString name() { return QStringLiteral("clickActivation"); }

    void activateChildOf(QWidget *pressed)
    {
        for (QWidget *w = pressed; w && !w->isWindow(); w = w->parentWidget())
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
                if (sub->mdiArea() == area_ && area_->activeSubWindow() != sub)
                    area_->setActiveSubWindow(sub);
                return;
            }
    }

    QMdiArea *area_;
};

} // namespace

void showMdiChild(QMdiArea *area, QWidget *form)
{
    ClickActivation::install(area);
    const QPoint designed = form->pos(); // the layout's Left and Top, before the child window takes it
    QMdiSubWindow *sub = nullptr;
    for (QMdiSubWindow *w : area->subWindowList())
        if (w->widget() == form)
            sub = w;
    if (!sub) {
        sub = area->addSubWindow(form, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                                           Qt::MSWindowsFixedSizeDialogHint);
        sub->setFocusPolicy(Qt::NoFocus);
        sub->setWindowIcon(QIcon(QStringLiteral(":/host/glyphs/confirma.xpm")));
        QObject::connect(form, &QObject::destroyed, sub, &QObject::deleteLater);
        sub->adjustSize();
        if (designed.isNull())
            sub->move(qMax(0, (area->width() - sub->width()) / 2), qMax(0, (area->height() - sub->height()) / 3));
        else
            sub->move(designed);
    }
    sub->show();
    sub->raise();
    area->setActiveSubWindow(sub);
}

static QList<QMdiSubWindow *> shownChildren(QMdiArea *area)
{
    QList<QMdiSubWindow *> shown;
    for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::StackingOrder))
        if (sub->isVisible() && !sub->isMinimized())
            shown << sub;
    return shown;
}

void tileMdiChildren(QMdiArea *area)
{
    // Rows from the top left, each window at its own size; a row ends where the next window would
    // cross the area's right edge.
    int x = 0, y = 0, rowHeight = 0;
    for (QMdiSubWindow *sub : shownChildren(area)) {
        if (x > 0 && x + sub->width() > area->viewport()->width()) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        sub->move(x, y);
        x += sub->width();
        rowHeight = qMax(rowHeight, sub->height());
    }
}

void cascadeMdiChildren(QMdiArea *area)
{
    const QList<QMdiSubWindow *> shown = shownChildren(area);
    for (int i = 0; i < shown.size(); ++i) {
        const int step = shown[i]->widget() ? shown[i]->widget()->y() : 0; // the title bar's height
        shown[i]->move(i * step, i * step);
        shown[i]->raise();
    }
}

} // namespace host
