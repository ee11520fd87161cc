#include "Cli_qmv31500.h"

#include "HostServices.h"
#include "TfrmAprovCardMat.h"

extern "C" {
TfrmAprovCardMat *frmAprovCardMat = nullptr;
bool boCriado = false;
QString stNrSequ;
}

namespace approval {

void criaLibCardFilial()
{
    if (!boCriado) {
        frmAprovCardMat = new TfrmAprovCardMat;
        boCriado = true;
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
