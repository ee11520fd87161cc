#include "TBtnPesquisa.h"

#include "DataSource.h"
#include "HandlerGuard.h"
#include "HostServices.h"

#include <QIcon>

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

} // namespace host
