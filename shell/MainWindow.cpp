/*
 * Builds the host's window around an MDI area and leads every request for a screen, from a menu
 * entry or a typed code, through openScreen() to the package loader. The menu is built once, from
 * the screens the loader has found by the time the constructor's body runs. Leaving takes two
 * steps: closeEvent() closes the screens or refuses, and shutDown() later unloads the packages.
 */
#include "shell/MainWindow.h"

#include "host/CrashNotes.h"
#include "host/MdiChild.h"
#include "host/RunningCalls.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/NestedLoop.h"
#include "shell/MenuMnemonics.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>

MainWindow::MainWindow(const QString &packageDir) : mdi_(new QMdiArea), packages_(packageDir)
{
    setWindowTitle(QStringLiteral("Planejamento de Cardápios"));
    setCentralWidget(mdi_);
    buildScreensMenu();
    QMenu *windows = menuBar()->addMenu(QStringLiteral("&Janelas"));
    windows->addAction(QStringLiteral("&Lado a lado"), this, [this] { host::tileMdiChildren(mdi_); });
    windows->addAction(QStringLiteral("Em &cascata"), this, [this] { host::cascadeMdiChildren(mdi_); });
    // The screens open inside it: it takes the whole screen, also where no window manager
    // maximizes it.
    setGeometry(screen()->availableGeometry());
    setWindowState(Qt::WindowMaximized);
}

void MainWindow::buildScreensMenu()
{
    QMenu *screens = menuBar()->addMenu(QStringLiteral("&Telas"));
    const QString byCode = QStringLiteral("&Abrir tela pelo código...");
    const QString quit = QStringLiteral("&Sair");
    QStringList codes, captions;
    for (const PackageLoader::Screen &s : packages_.screens()) {
        codes << s.info.code;
        captions << QStringLiteral("%1 - %2").arg(s.info.code, s.info.caption);
    }
    // The packages' entries take the letters that the fixed entries leave free.
    const QStringList entries = withMnemonics(captions, {byCode, quit});
    // withMnemonics() keeps the order, so entries[i] belongs to codes[i]. The code is captured by
    // value because the list is gone when the action fires.
    for (int i = 0; i < codes.size(); ++i)
        screens->addAction(entries[i], this, [this, code = codes[i]] { ui::guarded([&] { openScreen(code); }); });
    screens->addSeparator();
    screens->addAction(byCode, QKeySequence(Qt::CTRL | Qt::Key_T), this, [this] { askScreenCode(); });
    screens->addSeparator();
    screens->addAction(quit, QKeySequence::Quit, this, &QWidget::close);
}

void MainWindow::openScreen(const QString &code, const QVariant &parameters)
{
    // Noted before the opening, so that a crash while the package loads already carries this code.
    host::noteForCrash(host::CrashNote::Screen, code);
    packages_.open(code, parameters);
}

void MainWindow::askScreenCode()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Abrir tela"));
    dialog.setLabelText(QStringLiteral("Código da tela:"));
    const bool ok = ui::runNested(nullptr, [&] { return dialog.exec(); }) == QDialog::Accepted;
    const QString code = dialog.textValue();
    // A blank code counts as a cancel. Other text goes on as typed, since the loader ignores case
    // and surrounding blanks.
    if (ok && !code.trimmed().isEmpty())
        ui::guarded([&] { openScreen(code); });
}

// The steps cannot change places. Closed windows are deleted by posted events, which have to be
// sent by hand once the event loop has ended, and a window destroyed after its library was
// unloaded would run code no longer in memory.
void MainWindow::shutDown()
{
    mdi_->closeAllSubWindows();
    // Nothing is on the stack here: the windows just closed may be released at once, and their
    // packages unloaded after them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    packages_.unloadAll();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Asked before any window is touched, so a running call keeps all the screens open.
    if (host::RunningCalls::refuseClose()) {
        event->ignore();
        return;
    }
    mdi_->closeAllSubWindows();
    // closeAllSubWindows() returns nothing; the windows left over are the sign of a refusal.
    // Screens that closed before the refusal stay closed.
    if (!mdi_->subWindowList().isEmpty()) {
        event->ignore(); // a screen refused to close
        return;
    }
    event->accept();
}
