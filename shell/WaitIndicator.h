#pragma once

#include <QTimer>
#include <QWidget>

// The wait animation: a small modeless panel centred over the main window with a turning
// indicator and a caption. It never takes the focus and keeps turning while the screen waits
// in a local event loop.
class WaitIndicator : public QWidget {
    Q_OBJECT
public:
    explicit WaitIndicator(QWidget *mainWindow);

    void start(const QString &caption);
    void stop();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *mainWindow_;
    QString caption_;
    QTimer timer_;
    int step_ = 0;
};
