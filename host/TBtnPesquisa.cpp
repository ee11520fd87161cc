/*
 * Runs a lookup from a click, or from a key in the associated edit, which the event filter turns
 * into a click. Both ways lead to Pesquisa, where a refusal by OnBeforePesq or a false result from
 * the host's lookup ends the run before OnAfterPesq. The edit is searched for when the button is
 * shown.
 */
#include "host/TBtnPesquisa.h"

#include "host/HostServices.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/HandlerGuard.h"

#include <QIcon>
#include <QKeyEvent>

namespace host {

TBtnPesquisa::TBtnPesquisa(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIcon(QIcon(QStringLiteral(":/host/glyphs/pesquisa.xpm")));
    connect(this, &QToolButton::clicked, this, [this] { ui::guarded([this] { Pesquisa(); }); });
}

void TBtnPesquisa::Pesquisa()
{
    bool proceed = true;
    if (OnBeforePesq)
        OnBeforePesq(this, proceed);
    if (!proceed)
        return;
    if (theHost().lookup(title_, source_, emptyError_) && OnAfterPesq)
        OnAfterPesq(this);
}

void TBtnPesquisa::showEvent(QShowEvent *event)
{
    QToolButton::showEvent(event);
    watchAssociate();
}

void TBtnPesquisa::watchAssociate()
{
    if (associated_ || associate_.isEmpty())
        return;
    // Climbs one parent at a time and searches its whole subtree, so the closest match wins. Once
    // found, the edit is kept; if it is destroyed, the pointer clears and the next show searches
    // again.
    for (QWidget *around = parentWidget(); around && !associated_; around = around->parentWidget())
        associated_ = around->findChild<QWidget *>(associate_);
    if (associated_)
        associated_->installEventFilter(this);
}

static bool opensTheLookup(const QKeyEvent *key)
{
    // Modifiers must match exactly, so Ctrl+F4 is not taken.
    return (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) ||
           (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier);
}

bool TBtnPesquisa::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == associated_ && event->type() == QEvent::KeyPress &&
        opensTheLookup(static_cast<QKeyEvent *>(event))) {
        // click() does nothing on a disabled button, but the key is still kept from the edit.
        click();
        return true;
    }
    return QToolButton::eventFilter(watched, event);
}

} // namespace host
