/*
 * Keeps one status text per screen and shows the active window's text in a permanent label. A
 * changed text, a window activation and a screen's destruction all end in showActive, which reads
 * the text again from the map.
 */
#include "shell/ScreenStatusBar.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

ScreenStatusBar::ScreenStatusBar(QMainWindow *mainWindow, QMdiArea *mdi)
    : QObject(mainWindow), mainWindow_(mainWindow), mdi_(mdi), line_(new QLabel)
{
    line_->setObjectName(QStringLiteral("screenStatusLine"));
    mainWindow_->statusBar()->addPermanentWidget(line_);
    connect(mdi_, &QMdiArea::subWindowActivated, this, &ScreenStatusBar::showActive);
}

void ScreenStatusBar::setScreenText(QWidget *screen, const QString &text)
{
    if (!watched_.contains(screen)) {
        watched_.insert(screen);
        // Connected once per screen, however often its text changes. The destroyed screen's
        // pointer serves only as a key here.
        connect(screen, &QObject::destroyed, this, [this, screen] {
            watched_.remove(screen);
            texts_.remove(screen);
            showActive();
        });
    }
    if (text.isEmpty())
        texts_.remove(screen);
    else
        texts_.insert(screen, text);
    showActive();
}

void ScreenStatusBar::showMessage(const QString &text)
{
    mainWindow_->statusBar()->showMessage(text);
}

QString ScreenStatusBar::shownText() const
{
    return line_->text();
}

void ScreenStatusBar::showActive()
{
    const QMdiSubWindow *active = mdi_->activeSubWindow();
    // No active window, or a screen without a text, leaves the label blank.
    line_->setText(active ? texts_.value(active->widget()) : QString());
}
