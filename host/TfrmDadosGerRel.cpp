#include "host/TfrmDadosGerRel.h"

#include "host/TButtonFlat.h"
#include "platform/ui/ClosingWindow.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Panel.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>

namespace host {

TfrmDadosGerRel::TfrmDadosGerRel(QWidget *parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void TfrmDadosGerRel::loadLayout(const QString &screenCode, const QString &layoutFile, const QString &messagesFile)
{
    loadScreen(this, screenCode, layoutFile, messagesFile);
    // A modal window of the window it belongs to: it opens over the middle of that one, not where
    // its layout puts it (the screen's top-left corner).
    adjustPosition(parentWidget());
    lblCodTela = control<QLabel>("lblCodTela");
    grbDadosRel = control<QGroupBox>("grbDadosRel");
    bvlSeparator = control<QFrame>("bvlSeparator");
    panRelat = control<ui::Panel>("panRelat");
    panMenu = control<ui::Panel>("panMenu");
    lblCodRel = control<QLabel>("lblCodRel");
    sbtPrint = control<TButtonFlat>("sbtPrint");
    sbtPreview = control<TButtonFlat>("sbtPreview");
    sbtSalvarComo = control<TButtonFlat>("sbtSalvarComo");
    rpddPadrao.ReportCode = screenCode;
    connect(sbtPrint, &QToolButton::clicked, this, [this] { ui::guarded([this] { onPrint(); }); });
    connect(sbtPreview, &QToolButton::clicked, this, [this] { ui::guarded([this] { onPreview(); }); });
    connect(sbtSalvarComo, &QToolButton::clicked, this, [this] { ui::guarded([this] { onSaveAs(); }); });
}

void TfrmDadosGerRel::runCreate()
{
    ui::guarded([this] { onCreate(); });
}

void TfrmDadosGerRel::FormCreate(QObject *) {}
void TfrmDadosGerRel::FormActivate(QObject *) {}
void TfrmDadosGerRel::FormClose(QObject *, CloseAction &action)
{
    action = CloseAction::caFree;
}

void TfrmDadosGerRel::sbtPrintClick(QObject *)
{
    rpddPadrao.Print(msgPadrao, this);
}
void TfrmDadosGerRel::sbtPreviewClick(QObject *)
{
    rpddPadrao.Preview(msgPadrao, this);
}
void TfrmDadosGerRel::sbtSalvarComoClick(QObject *)
{
    rpddPadrao.SaveAs(msgPadrao, this);
}

bool TfrmDadosGerRel::event(QEvent *e)
{
    // The window system may deliver an activation late, when the window has closed meanwhile.
    if (e->type() == QEvent::WindowActivate && ui::handlersMayRun(this))
        ui::guarded([this] { onActivate(); });
    return QDialog::event(e);
}

void TfrmDadosGerRel::closeEvent(QCloseEvent *event)
{
    closing_ = true;
    const struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{closing_};
    if (!applyCloseHandler(this, [this](CloseAction &action) { onClose(action); })) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmDadosGerRel::done(int result)
{
    // Escape, accept and reject end the modal loop through close, so the close handler always runs.
    if (!closing_ && isVisible()) {
        close();
        return;
    }
    QDialog::done(result);
}

} // namespace host
