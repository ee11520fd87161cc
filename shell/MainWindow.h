#pragma once

#include "shell/PackageLoader.h"

#include <QMainWindow>
#include <QVariant>

class QMdiArea;

// The host application's main window: the MDI area, the menu of the screens that the packages of
// the package folder offer, and "open a screen by its code". Closing it closes the screens first
// (refused while a server call runs); shutDown() then unloads the packages.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QString &packageDir);

    QMdiArea *mdiArea() const { return mdi_; }
    PackageLoader &packages() { return packages_; }
    // Opens a screen of the installed packages; throws HostError for an unknown code or a package
    // that fails.
    void openScreen(const QString &code, const QVariant &parameters = {});
    // Closes every screen and unloads the packages. Runs only from the outermost level, with no
    // handler on the stack (after the event loop has ended).
    void shutDown();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildScreensMenu();
    void askScreenCode();

    QMdiArea *mdi_;
    PackageLoader packages_;
};
