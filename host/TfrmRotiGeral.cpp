/*
 * Connects a screen's window to its handlers: the layout is loaded, its controls are looked up by
 * name, and close and key events are routed to the derived screen. Keys come through a filter on
 * the whole application, narrowed down to this window's focused control. The control pointers stay
 * null until loadLayout has run.
 */
#include "host/TfrmRotiGeral.h"

#include "host/TButtonFlat.h"
#include "platform/ui/ClosingWindow.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Panel.h"
#include "platform/ui/VirtualKey.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>

namespace host {

TfrmRotiGeral::TfrmRotiGeral(QWidget *parent) : QWidget(parent)
{
    // Key presses go to the focused child, not to this window, hence a filter on the application.
    qApp->installEventFilter(this);
}

void TfrmRotiGeral::loadLayout(const QString &screenCode, const QString &layoutFile, const QString &messagesFile)
{
    loadScreen(this, screenCode, layoutFile, messagesFile);
    lblCodTela = control<QLabel>("lblCodTela");
    grbDadosRel = control<QGroupBox>("grbDadosRel");
    panMenu = control<ui::Panel>("panMenu");
    panHelp = control<ui::Panel>("panHelp");
    panBotoes = control<ui::Panel>("panBotoes");
    sbtCancel = control<TButtonFlat>("sbtCancel");
    sbtConfirma = control<TButtonFlat>("sbtConfirma");
    connect(sbtCancel, &QToolButton::clicked, this, [this] { Close(); });
}

void TfrmRotiGeral::runCreate()
{
    ui::guarded([this] { onCreate(); });
}

void TfrmRotiGeral::Close()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void TfrmRotiGeral::FormCreate(QObject *) {}

void TfrmRotiGeral::FormClose(QObject *, CloseAction &action)
{
    action = CloseAction::caFree;
}

void TfrmRotiGeral::FormKeyDown(QObject *, quint16 &key, Qt::KeyboardModifiers)
{
    if (key == ui::vk::F2) {
        // With the button disabled F2 does nothing, yet the key is still consumed below.
        if (sbtConfirma && sbtConfirma->isEnabled())
            sbtConfirma->Click();
        key = 0;
    } else if (key == ui::vk::Escape) {
        Close();
        key = 0;
    }
}

void TfrmRotiGeral::closeEvent(QCloseEvent *event)
{
    event->setAccepted(applyCloseHandler(this, [this](CloseAction &action) { onClose(action); }));
}

bool TfrmRotiGeral::eventFilter(QObject *watched, QEvent *event)
{
    // Qt offers an ignored key press to the parent widgets in turn and the filter sees each
    // delivery; accepting only the focus widget runs the handler once per key press.
    if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget() || !ui::handlersMayRun(this))
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (w != this && !isAncestorOf(w))
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    quint16 key = ui::virtualKey(keyEvent);
    // Without this exit a key that has no code would look consumed at the end.
    if (key == 0)
        return false;
    ui::guarded([&] { onKeyDown(key, keyEvent->modifiers()); });
    return key == 0;
}

} // namespace host
