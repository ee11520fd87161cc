// The screen's line in the main window's status bar: the loaded month's counts, and what the
// last confirm or cancel decided.

#include "approval/TfrmAprovCardMat.h"

#include "approval/MenuTotals.h"
#include "host/HostServices.h"

void TfrmAprovCardMat::bindStatusLine()
{
    menuTotals = std::make_unique<ds::RowTotals>(cdsAprovCardMatr, approval::menuTotalTests(cdsAprovCardMatr));
    menuTotals->OnChange = [this] { showMenuTotals(); };
}

void TfrmAprovCardMat::showMenuTotals()
{
    host::theHost().setScreenStatus(this,
                                    cdsAprovCardMatr.Active() ? approval::menuTotalsText(*menuTotals) : QString());
}

void TfrmAprovCardMat::showDecided(int decided, bool approving)
{
    const QString what =
        approving ? (decided == 1 ? QStringLiteral("1 cardápio aprovado.")
                                  : QStringLiteral("%1 cardápios aprovados.").arg(decided))
                  : (decided == 1 ? QStringLiteral("1 cardápio teve a aprovação cancelada.")
                                  : QStringLiteral("%1 cardápios tiveram a aprovação cancelada.").arg(decided));
    host::theHost().showStatusMessage(what);
}
