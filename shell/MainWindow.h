#pragma once

#include "PackageLoader.h"

#include <QMainWindow>
#include <QVariant>

class QMdiArea;

// The host application's main window: the MDI area, the menu of screens and "open a screen by
// its code". Closing it closes the screens first, then unloads the packages.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QString &packageDir);

    QMdiArea *mdiArea() const { return mdi_; }
    // Opens a screen of the catalog; throws HostError for an unknown code or a package that fails.
    void openScreen(const QString &code, const QVariant &parameters = {});
    // Closes every screen and unloads the packages.
    void shutDown();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void askScreenCode();

    QMdiArea *mdi_;
    PackageLoader packages_;
};
