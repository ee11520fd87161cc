// Confirming the head office's approval of the marked menus, withdrawing it, and saving the
// month's general observation: one server call each, with the grid's and the observation's
// whole packets (rows, loaded values and pending edits).

#include "approval/TfrmAprovCardMat.h"

#include "approval/UndecidedMenus.h"
#include "clients/Cvr31700.h"
#include "host/Consiste.h"
#include "host/Session.h"
#include "host/ShowAvi.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/dataset/FilteredCopy.h"
#include "platform/ui/HandlerGuard.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>

using namespace host;

namespace {

// The wait animation with a text of the message table, hidden again on every path.
auto waitShown(const TMessages &messages, const QString &key)
{
    ActiveShowAvi(MainForm(), 6, messages.Msg(key));
    // The caller must keep this guard in a named variable: a discarded return value is destroyed
    // at once and would hide the animation before the server call begins.
    return qScopeGuard([] { DeactiveShowAvi(); });
}

QVariant packetOf(const ds::ClientDataSet &dataSet)
{
    return QVariant::fromValue(dataSet.Data());
}

} // namespace

void TfrmAprovCardMat::bindConfirmCancel()
{
    connect(sbtConfirma, &QToolButton::clicked, this,
            [this] { ui::guarded([this] { sbtConfirmaClick(sbtConfirma); }); });
    connect(sbtCancela, &QToolButton::clicked, this, [this] { ui::guarded([this] { sbtCancelaClick(sbtCancela); }); });
}

void TfrmAprovCardMat::sbtConfirmaClick(QObject *)
{
    confirmarOperacao();
}

void TfrmAprovCardMat::sbtCancelaClick(QObject *)
{
    cancelarOperacao();
}

int TfrmAprovCardMat::perguntaConfirmacao(const QString &key, int buttons, int defaultButton) const
{
    return theHost().messageBox(msgPadrao.Msg(key), msgPadrao.Msg(QStringLiteral("CONFIRMA")), buttons,
                                MsgBoxIcon::Question, defaultButton);
}

// The row is remembered by its branch and service codes, not by its number, because the server's
// reply replaces the rows. An inactive or empty grid gives a default position, which
// voltaPosicaoGrade tests through its valid flag.
TfrmAprovCardMat::GridPosition TfrmAprovCardMat::posicaoGrade()
{
    if (!cdsAprovCardMatr.Active() || cdsAprovCardMatr.IsEmpty())
        return {};
    return {cdsAprovCardMatr.FieldByName(QStringLiteral("CDFILIAL")).AsString(),
            cdsAprovCardMatr.FieldByName(QStringLiteral("CDSERVFILI")).AsString(), true};
}

// Active and IsEmpty are tested again here although posicaoGrade tested them, since the reply
// loaded in between may hold no rows.
void TfrmAprovCardMat::voltaPosicaoGrade(const GridPosition &position)
{
    if (!position.valid || !cdsAprovCardMatr.Active() || cdsAprovCardMatr.IsEmpty())
        return;
    cdsAprovCardMatr.Locate({QStringLiteral("CDFILIAL"), QStringLiteral("CDSERVFILI")},
                            {position.branch, position.service});
}

// Asking has a side effect: an edit still open in the observation is posted first, so that text
// just typed is counted by ChangeCount. Call it before packetOf(cdsObservacao), or the packet
// could miss that text.
bool TfrmAprovCardMat::observacaoInformada()
{
    if (!cdsObservacao.Active())
        return false;
    preencheDadosObs();
    return cdsObservacao.ChangeCount() > 0;
}

void TfrmAprovCardMat::preencheDadosObs()
{
    const ds::DataSetState state = dtsObservacao.DataSet()->State();
    // A new observation row gets the month on the screen as its key date before it is posted; a
    // row that was loaded keeps the month it came with. In browse state there is nothing to post,
    // and the method does nothing.
    if (state == ds::DataSetState::Insert)
        cdsObservacao.FieldByName(QStringLiteral("DTMESCARDAPROVMATR")).setAsDateTime(depMesCard->GetDate());
    if (state == ds::DataSetState::Edit || state == ds::DataSetState::Insert)
        cdsObservacao.Post();
}

// One marked row with an approval date is enough. The answer picks the wording of the question in
// confirmarOperacao and does not stop the operation.
bool TfrmAprovCardMat::cardapioJaAprovado() const
{
    return ds::anyRowMatches(cdsAprovCardMatr, QStringLiteral("IDMARCADO = 'S' AND DTAPROCARDMATR IS NOT NULL"));
}

// True as soon as one marked row has no approval date, which covers a menu that was never approved
// as well as one whose approval was withdrawn.
bool TfrmAprovCardMat::cardapioJaCancelado() const
{
    return ds::anyRowMatches(cdsAprovCardMatr, QStringLiteral("IDMARCADO = 'S' AND DTAPROCARDMATR IS NULL"));
}

void TfrmAprovCardMat::preencheDataLiberacao(ds::ClientDataSet &rows)
{
    ds::Field marker = rows.FieldByName(QStringLiteral("IDMARCADO"));
    ds::Field approval = rows.FieldByName(QStringLiteral("DTAPROCARDMATR"));
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (marker.AsString() != QLatin1String("S"))
            continue;
        rows.Edit();
        // A marked row that already has an approval date keeps that date and its operator; the
        // current time and operator go just into marked rows without one.
        if (EmptyString(approval.AsString())) {
            approval.setAsDateTime(QDateTime::currentDateTime());
            rows.FieldByName(QStringLiteral("CDOPERAPROCARDMATR")).setAsString(Operador());
            rows.FieldByName(QStringLiteral("NMOPERADOR")).setAsString(NomeOperador());
        }
        rows.Post();
    }
}

// The stamping is done in a separate data set, so a call that fails leaves the grid on the screen
// without dates the server did not store. Both the confirm and the cancel send this packet.
ds::DataPacket TfrmAprovCardMat::stampedGrid() const
{
    ds::ClientDataSet rows;
    rows.setData(cdsAprovCardMatr.Data());
    preencheDataLiberacao(rows);
    return rows.Data();
}

// Compares the rows as they were before the call with the grid as it is now, so it must run after
// the reply has been loaded into cdsAprovCardMatr. When outcomeText has nothing to tell, no
// message is shown.
void TfrmAprovCardMat::reportUndecided(const ds::DataPacket &sent, bool approving)
{
    const approval::WriteAction action = approving ? approval::WriteAction::Approve : approval::WriteAction::Withdraw;
    const approval::MarkedOutcome outcome =
        approval::markedOutcome(sent, cdsAprovCardMatr.Data(), action, Operador(), QDate::currentDate(), msgPadrao);
    showDecided(outcome.decided(), approving);
    const QString text = approval::outcomeText(outcome, action, msgPadrao);
    if (!text.isEmpty())
        theHost().messageDlg(text, MsgDlgType::Information, mbOK, 0);
}

// Lists the marked, approved menus whose deadline has gone by, reading a filtered copy so that the
// grid's own filter and cursor stay as they are. With no such menu the plain refusal text is
// returned.
QString TfrmAprovCardMat::expiredRefusal() const
{
    ds::ClientDataSet rows;
    rows.setData(cdsAprovCardMatr.Data());
    rows.setFilter(QStringLiteral("IDMARCADO = 'S' AND DTAPROCARDMATR IS NOT NULL"));
    rows.setFiltered(true);
    QStringList menus;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QDate deadline = rows.FieldByName(QStringLiteral("DTLIMAPROVMATR")).AsDateTime().date();
        // The deadline day itself still counts as in time: on 10 May a deadline of 10 May is
        // skipped and one of 9 May is listed. A row without a valid deadline is listed too.
        if (deadline.isValid() && deadline >= QDate::currentDate())
            continue;
        menus << approval::menuName(rows.FieldByName(QStringLiteral("CDFILIAL")).AsString(),
                                    rows.FieldByName(QStringLiteral("CDSERVFILI")).AsString(),
                                    rows.FieldByName(QStringLiteral("NMFILIAL")).AsString(),
                                    rows.FieldByName(QStringLiteral("NMSERVICO")).AsString());
    }
    const QString refusal = msgPadrao.Msg(QStringLiteral("DATA_EXPIRADA"));
    if (menus.isEmpty())
        return refusal;
    return refusal + QStringLiteral("\n\n") + msgPadrao.Msg(QStringLiteral("CARD_EXPIRADOS")) + QLatin1Char('\n') +
           approval::menuLines(menus, msgPadrao);
}

void TfrmAprovCardMat::confirmarOperacao()
{
    // The open cell editor is written first, because the mark tests and the packets below read the
    // data set and would miss text still in the editor.
    commitGridEdit();
    const bool marcado = servicoSelecionado();
    const bool informada = observacaoInformada();
    // No return follows, so the code relies on MensErro with true leaving by an exception, as
    // vd_Mes and vd_TipoCusto also do.
    if (!marcado && !informada)
        MensErro(msgPadrao.Msg(QStringLiteral("CARD_INF")), true);
    QString flagRestricao = QStringLiteral("N");
    // A restricted row among the marked ones raises a notice and sets the flag sent to the server,
    // but the operation goes on. Without marks the flag stays N, since the query asks for marked
    // rows.
    if (restricaocardapio()) {
        flagRestricao = QStringLiteral("S");
        msgPadrao.ShowMsg(QStringLiteral("VERIFICA_RESTR"), MsgDlgType::Information, mbOK, 0);
    }
    const GridPosition position = posicaoGrade();
    QString restricao;
    const QString grupo = medCdGrupo->text();
    ds::DataPacket marked;
    if (!marcado) {
        // With no row marked, the observation travels alone: the grid argument is an empty
        // QVariant and the cost type an empty string. A false result means the operator answered
        // neither Yes nor Cancel, and the operation ends here.
        if (!gravaSomenteObservacao(QStringLiteral("OBS_INF_CONF"), QStringLiteral("Grav_Obs"), [&] {
                rdmAprovCardMatr.confirmar(grupo, stListaFili, stListaServ, depMesCard->GetDate(), Operador(),
                                           packetOf(cdsObservacao), QVariant(), QString(), flagRestricao);
            }))
            return;
    } else {
        const QString question =
            cardapioJaAprovado() ? QStringLiteral("CONF_CAD_APROV") : QStringLiteral("CONFIRMA_OP");
        if (perguntaConfirmacao(question, mbYes | mbNo) != mrYes)
            return;
        // Taken before the reply replaces the rows, because reportUndecided needs to know which
        // menus were marked when the call was made.
        marked = cdsAprovCardMatr.Data();
        const ds::DataPacket stamped = stampedGrid();
        // The guard ends with this branch, so the animation is already hidden when the messages
        // further down are shown.
        const auto wait = waitShown(msgPadrao, QStringLiteral("Aprov_card"));
        const QString tipoCusto = Ajusta(QString::number(NumeroTipoCusto(cbbTipoCust->currentIndex())), 2);
        const QVariant payload = rdmAprovCardMatr.confirmar(
            grupo, stListaFili, stListaServ, depMesCard->GetDate(), Operador(),
            informada ? packetOf(cdsObservacao) : QVariant(), QVariant::fromValue(stamped), tipoCusto, flagRestricao);
        const contracts::AprovCardMatrClient::Confirmed confirmed =
            contracts::AprovCardMatrClient::confirmedRows(payload);
        // The grid takes the server's rows, while the observation is not reloaded;
        // observacaoStored just remembers its text as stored.
        cdsAprovCardMatr.setData(confirmed.grid);
        if (informada)
            observacaoStored();
        restricao = confirmed.restricao;
    }
    voltaPosicaoGrade(position);
    if (restricao == QLatin1String("S"))
        msgPadrao.ShowMsg(QStringLiteral("EXISTE_RESTRICAO"), MsgDlgType::Information, mbOK, 0);
    if (marcado)
        reportUndecided(marked, true);
}

// Keeps the text that the server has just accepted. hasUnsentChanges compares it with the current
// text, so a change log that still has entries after a successful call does not by itself trigger
// the discard question. An empty data set is remembered as an empty string, which differs from the
// null value set on loading.
void TfrmAprovCardMat::observacaoStored()
{
    observacaoGravada = cdsObservacao.IsEmpty()
                            ? QVariant(QString())
                            : QVariant(cdsObservacao.FieldByName(QStringLiteral("DSGERAPROCARDMATR")).AsString());
}

// True means the caller may go on, not that something was saved: Cancel also returns true after
// throwing the edits away. No returns false and leaves the edits pending.
bool TfrmAprovCardMat::gravaSomenteObservacao(const QString &pergunta, const QString &espera,
                                              const std::function<void()> &grava)
{
    switch (perguntaConfirmacao(pergunta, mbYes | mbNo | mbCancel)) {
    case mrCancel:
        // Cancel drops an edit still open, and CancelUpdates then takes back the changes already
        // posted to the log.
        cdsObservacao.Cancel();
        cdsObservacao.CancelUpdates();
        return true;
    case mrYes: {
        const auto wait = waitShown(msgPadrao, espera);
        grava();
        // Merged after the call has returned: if grava throws, the changes stay in the log and can
        // be sent again.
        if (cdsObservacao.LogChanges())
            cdsObservacao.MergeChangeLog();
        observacaoStored();
        return true;
    }
    default:
        return false;
    }
}

void TfrmAprovCardMat::cancelarOperacao()
{
    commitGridEdit();
    const bool marcado = servicoSelecionado();
    const bool informada = observacaoInformada();
    if (!marcado && !informada)
        MensErro(msgPadrao.Msg(QStringLiteral("CARD_INF")), true);
    if (!OperadorTemAcesso())
        MensErro(msgPadrao.Msg(QStringLiteral("OPER_SEM_ACESSO")), true);
    const GridPosition position = posicaoGrade();
    const QString grupo = medCdGrupo->text();
    ds::DataPacket marked;
    if (!marcado) {
        if (!gravaSomenteObservacao(QStringLiteral("OBS_INF_CANC"), QStringLiteral("Canc_aprov"), [&] {
                rdmAprovCardMatr.cancelar(grupo, stListaFili, stListaServ, depMesCard->GetDate(), Operador(),
                                          packetOf(cdsObservacao), QVariant());
            }))
            return;
    } else {
        const QString question =
            cardapioJaCancelado() ? QStringLiteral("CONF_CAD_CANC") : QStringLiteral("CONFIRMA_OP");
        if (perguntaConfirmacao(question, mbYes | mbNo) != mrYes)
            return;
        // The server refuses an expired withdrawal with a bare message key. The try block covers
        // the call so that this key can be turned into a text naming the menus.
        try {
            marked = cdsAprovCardMatr.Data();
            const ds::DataPacket stamped = stampedGrid();
            const auto wait = waitShown(msgPadrao, QStringLiteral("Canc_aprov"));
            const QVariant payload = rdmAprovCardMatr.cancelar(
                grupo, stListaFili, stListaServ, depMesCard->GetDate(), Operador(),
                informada ? packetOf(cdsObservacao) : QVariant(), QVariant::fromValue(stamped));
            cdsAprovCardMatr.setData(contracts::AprovCardMatrClient::cancelledRows(payload));
            if (informada)
                observacaoStored();
        } catch (const ds::Error &e) {
            // The grid is replaced after the call succeeds, so at this point it still holds the
            // marks that expiredRefusal reads. Other errors go on unchanged.
            if (e.message() == QLatin1String("DATA_EXPIRADA"))
                throw HostError(expiredRefusal());
            throw;
        }
    }
    voltaPosicaoGrade(position);
    if (marcado)
        reportUndecided(marked, false);
}
