// What the operator typed or marked stays until the server stores it or he discards it: the
// grid's open cell editor is written before anything reads the rows, closing the screen with
// changes not sent asks first, and a filter changed under a loaded grid closes it.

#include "approval/TfrmAprovCardMat.h"

#include "approval/Cli_qmv31500.h"
#include "host/HostServices.h"
#include "host/RunningCalls.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Panel.h"

#include <QApplication>
#include <QComboBox>

using namespace host;

namespace {

bool editing(const ds::ClientDataSet &set)
{
    return set.State() == ds::DataSetState::Edit || set.State() == ds::DataSetState::Insert;
}

} // namespace

void TfrmAprovCardMat::bindPendingWork()
{
    OnChange = [this] { filterChanged(); };
    QObject::connect(depMesCard, &QLineEdit::textChanged, this, [this] { filterChanged(); });
    QObject::connect(cbbTipoCust, &QComboBox::currentIndexChanged, this, [this] { filterChanged(); });
}

void TfrmAprovCardMat::filterChanged()
{
    if (cdsAprovCardMatr.Active() || cdsObservacao.Active())
        panTopEnter(panTop);
}

void TfrmAprovCardMat::commitGridEdit()
{
    dbgDados->commitEdit();
}

bool TfrmAprovCardMat::hasUnsentChanges()
{
    if (cdsAprovCardMatr.Active() && (cdsAprovCardMatr.ChangeCount() > 0 || editing(cdsAprovCardMatr)))
        return true;
    if (!cdsObservacao.Active() || (cdsObservacao.ChangeCount() == 0 && !editing(cdsObservacao)))
        return false;
    const QString text = cdsObservacao.IsEmpty() && !editing(cdsObservacao)
                             ? QString()
                             : cdsObservacao.FieldByName(QStringLiteral("DSGERAPROCARDMATR")).AsString();
    return observacaoGravada != QVariant(text);
}

void TfrmAprovCardMat::FormClose(QObject *sender, CloseAction &action)
{
    commitGridEdit();
    if (!theHost().exiting() && hasUnsentChanges() &&
        perguntaConfirmacao(QStringLiteral("DESCARTA_ALT"), mbYes | mbNo, mbNo) != mrYes) {
        action = CloseAction::caNone;
        return;
    }
    TfrmRotiGeral::FormClose(sender, action);
    boCriado = false;
    netAprovCardMatr.setConnected(false);
}
