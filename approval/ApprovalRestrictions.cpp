// The contractual restriction check: the server's judgement before a restricted row is marked,
// the question that offers the restrictions screen, and the query the confirm operation asks.

#include "approval/TfrmAprovCardMat.h"

#include "host/Consiste.h"
#include "host/Session.h"
#include "host/ShowAvi.h"
#include "host/TDateEditPlus.h"
#include "platform/dataset/FilteredCopy.h"

bool TfrmAprovCardMat::VerificaRestricoes(const QString &branch, const QString &service)
{
    ActiveShowAvi(MainForm(), 1);
    try {
        QString branchCopy = branch, serviceCopy = service; // what the server leaves in them is not read
        const bool infringes = rdmAprovCardMatr.GetRestricoes(branchCopy, serviceCopy, depMesCard->GetDate());
        DeactiveShowAvi();
        return infringes;
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

void TfrmAprovCardMat::offerRestrictionsScreen(const QString &branch, const QString &service)
{
    if (msgPadrao.ShowMsg(QStringLiteral("RESTRICAO_CARD"), host::MsgDlgType::Information, host::mbYes | host::mbNo,
                          0) != host::mrYes)
        return;
    LoadBPL(QStringLiteral("QMV28146"),
            QVariantList{QStringLiteral("CALCULA"), branch, service, depMesCard->GetDate().date(), true});
}

bool TfrmAprovCardMat::restricaocardapio() const
{
    return ds::anyRowMatches(cdsAprovCardMatr, QStringLiteral("IDMARCADO = 'S'AND IDRESTRAPROVCARD = 'S'"));
}
