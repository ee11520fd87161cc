#include "MdiChild.h"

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
        sub->move(qMax(0, (area->width() - sub->width()) / 2), qMax(0, (area->height() - sub->height()) / 3));
    }
    sub->show();
    sub->raise();
    area->setActiveSubWindow(sub);
}

} // namespace host
