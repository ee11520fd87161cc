#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QLabel;
class QMainWindow;
class QMdiArea;
class QWidget;

// The main window's status bar as the screens write to it: each screen's own line, shown while
// that screen's window is the active one of the MDI area, and passing messages on the left.
class ScreenStatusBar : public QObject {
    Q_OBJECT
public:
    ScreenStatusBar(QMainWindow *mainWindow, QMdiArea *mdi);

    // `screen`'s line; an empty text clears it. Forgotten when the screen is released.
    void setScreenText(QWidget *screen, const QString &text);
    void showMessage(const QString &text);
    // The line shown now.
    QString shownText() const;

private:
    void showActive();

    QMainWindow *mainWindow_;
    QMdiArea *mdi_;
    QLabel *line_;
    QHash<QWidget *, QString> texts_;
    QSet<QWidget *> watched_; // the screens whose release is followed
};
