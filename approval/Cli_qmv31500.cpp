/*
 * Keeps at most one approval screen for the host: boCriado decides between building a window and
 * showing the one frmAprovCardMat names.
 */
#include "approval/Cli_qmv31500.h"

#include "approval/TfrmAprovCardMat.h"
#include "host/HostServices.h"

extern "C" {
TfrmAprovCardMat *frmAprovCardMat = nullptr;
bool boCriado = false;
QString stNrSequ;
}

namespace approval {

void criaLibCardFilial()
{
    if (!boCriado) {
        auto *window = new TfrmAprovCardMat;
        frmAprovCardMat = window;
        boCriado = true;
        QObject::connect(window, &QObject::destroyed, [window] {
            // A newer window may already have taken the pointer, so only the window it still names
            // clears it.
            if (frmAprovCardMat == window)
                frmAprovCardMat = nullptr;
        });
    }
    host::theHost().addMdiChild(frmAprovCardMat);
}

void iniProc()
{
    criaLibCardFilial();
}

void initializeUnit() {}

void finalizeUnit()
{
    stNrSequ.clear();
}

} // namespace approval
