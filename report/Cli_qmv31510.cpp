#include "report/Cli_qmv31510.h"

#include "host/Session.h"
#include "platform/ui/NestedLoop.h"
#include "report/TfrmMatAprovCard.h"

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
    TfrmMatAprovCard *window = nullptr;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        window = new TfrmMatAprovCard(MainForm());
    }
    frmMatAprovCard = window;
    QObject::connect(window, &QObject::destroyed, [window] {
        if (frmMatAprovCard == window)
            frmMatAprovCard = nullptr;
    });
    ui::runNested(window, [window] { return window->exec(); });
}

void initializeUnit() {}

void finalizeUnit() {}

} // namespace report
