#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

// The wait animation: a small modeless panel centred over the main window with a turning
// indicator and a caption. It never keeps the activation: a platform that activates every window
// it shows (no window manager, the offscreen one) gets it handed back to the window that had it,
// with the focus on the same control, else the keys typed after the wait would reach nobody. It
// keeps turning while the screen waits in a local event loop.
class WaitIndicator : public QWidget {
    Q_OBJECT
public:
    explicit WaitIndicator(QWidget *mainWindow);

    void start(const QString &caption);
    void stop();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *windowUnder() const;
    void giveActivationBack();

    QWidget *mainWindow_;
    QPointer<QWidget> back_; // the window that had the activation when the animation came up
    QString caption_;
    QTimer timer_;
    int step_ = 0;
};
