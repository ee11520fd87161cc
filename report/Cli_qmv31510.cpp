#include "Cli_qmv31510.h"

#include "Session.h"
#include "TfrmMatAprovCard.h"

#include <QApplication>
#include <QCursor>
#include <QScopeGuard>

extern "C" {
TfrmMatAprovCard *frmMatAprovCard = nullptr;
}

namespace report {

void criaMatAprovCard()
{
    // The hour-glass covers the building of the window; the operator works in it with the
    // ordinary cursor, and the cursor is back to normal also when building fails.
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        frmMatAprovCard = new TfrmMatAprovCard(MainForm());
    }
    frmMatAprovCard->exec();
}

void initializeUnit() {}

void finalizeUnit() {}

} // namespace report
