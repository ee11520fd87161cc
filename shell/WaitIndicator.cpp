/*
 * Draws a small frameless panel with a turning twelve-spoke indicator and an optional caption over
 * the centre of the main window. start() notes the window to hand the activation back to, then
 * sizes, places and shows the panel; each timer tick advances step_ and asks for a repaint until
 * stop(). If the platform activates the panel all the same, event() passes the activation to an
 * open modal window or to the noted one.
 */
#include "shell/WaitIndicator.h"

#include <QApplication>
#include <QPainter>

WaitIndicator::WaitIndicator(QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), mainWindow_(mainWindow)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void WaitIndicator::start(const QString &caption)
{
    // Noted only when the panel comes up: a later start() while it shows changes the caption and
    // keeps the window first noted.
    if (!isVisible())
        back_ = windowUnder();
    caption_ = caption;
    const int width = qMax(180, fontMetrics().horizontalAdvance(caption_) + 40);
    resize(width, caption_.isEmpty() ? 70 : 95);
    const QPoint centre = mainWindow_->mapToGlobal(mainWindow_->rect().center());
    move(centre - rect().center());
    timer_.start();
    show();
    raise();
    update();
}

void WaitIndicator::stop()
{
    timer_.stop();
    hide();
}

// The activation may also arrive once the animation is hidden again: the platform's event for
// the show is handled only when the event loop next runs.
bool WaitIndicator::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        giveActivationBack();
    return QWidget::event(event);
}

QWidget *WaitIndicator::windowUnder() const
{
    if (QWidget *active = QApplication::activeWindow(); active && active != this)
        return active;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return mainWindow_;
}

// To the window under the animation, or to a modal window opened meanwhile: it blocks the other.
void WaitIndicator::giveActivationBack()
{
    QWidget *target = QApplication::activeModalWidget();
    if (!target)
        target = back_ ? back_.data() : mainWindow_;
    if (target->isVisible())
        target->activateWindow();
}

void WaitIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QPointF centre(width() / 2.0, 35);
    for (int i = 0; i < 12; ++i) {
        // The spoke at step_ is the newest; adding 12 keeps the remainder from going negative.
        // With step_ 3, spoke 3 has age 0 and is opaque, spoke 2 has age 1, and spoke 4 has age 11
        // and an alpha of 1/12.
        const int age = (step_ - i + 12) % 12;
        QColor c = palette().color(QPalette::Highlight);
        c.setAlphaF(1.0 - age / 12.0);
        p.save();
        p.translate(centre);
        p.rotate(i * 30.0);
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -10), QPointF(0, -18));
        p.restore();
    }
    if (!caption_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, 60, width(), 28), Qt::AlignCenter, caption_);
    }
}
