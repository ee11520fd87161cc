#include "MainWindow.h"

#include "HandlerGuard.h"
#include "HostError.h"
#include "ScreenCatalog.h"

#include <QCloseEvent>
#include <QInputDialog>
#include <QMdiArea>
#include <QMenuBar>

MainWindow::MainWindow(const QString &packageDir) : mdi_(new QMdiArea), packages_(packageDir)
{
    setWindowTitle(QStringLiteral("Planejamento de Cardápios"));
    setCentralWidget(mdi_);
    QMenu *screens = menuBar()->addMenu(QStringLiteral("&Telas"));
    for (const ScreenEntry &e : screenCatalog()) {
        const QString code = e.code;
        screens->addAction(QStringLiteral("%1 - %2").arg(e.code, e.caption), this,
                           [this, code] { ui::guarded([&] { openScreen(code); }); });
    }
    screens->addSeparator();
    screens->addAction(QStringLiteral("Abrir tela pelo código..."), QKeySequence(Qt::CTRL | Qt::Key_T), this,
                       [this] { askScreenCode(); });
    screens->addSeparator();
    screens->addAction(QStringLiteral("Sair"), QKeySequence::Quit, this, &QWidget::close);
    QMenu *windows = menuBar()->addMenu(QStringLiteral("&Janelas"));
    windows->addAction(QStringLiteral("Lado a lado"), mdi_, &QMdiArea::tileSubWindows);
    windows->addAction(QStringLiteral("Em cascata"), mdi_, &QMdiArea::cascadeSubWindows);
    resize(1100, 720);
}

void MainWindow::openScreen(const QString &code, const QVariant &)
{
    const ScreenEntry *screen = findScreen(code);
    if (!screen)
        throw host::HostError(QStringLiteral("Não há tela de código '%1' instalada.").arg(code.trimmed()));
    packages_.call(screen->packageFile, screen->entryPoint);
}

void MainWindow::askScreenCode()
{
    bool ok = false;
    const QString code = QInputDialog::getText(this, QStringLiteral("Abrir tela"), QStringLiteral("Código da tela:"),
                                               QLineEdit::Normal, QString(), &ok);
    if (ok && !code.trimmed().isEmpty())
        ui::guarded([&] { openScreen(code); });
}

void MainWindow::shutDown()
{
    mdi_->closeAllSubWindows();
    packages_.unloadAll();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    mdi_->closeAllSubWindows();
    if (!mdi_->subWindowList().isEmpty()) {
        event->ignore(); // a screen refused to close
        return;
    }
    packages_.unloadAll();
    event->accept();
}
