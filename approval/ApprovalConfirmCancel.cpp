// Confirming the head office's approval of the marked menus, withdrawing it, and saving the
// month's general observation: one server call each, with the grid's and the observation's
// whole packets (rows, loaded values and pending edits).

#include "TfrmAprovCardMat.h"

#include "Consiste.h"
#include "Cvr31700.h"
#include "FilteredCopy.h"
#include "HandlerGuard.h"
#include "Session.h"
#include "ShowAvi.h"
#include "TButtonFlat.h"
#include "TDateEditPlus.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>

using namespace host;

namespace {

// The wait animation with a text of the message table, hidden again on every path.
auto waitShown(const TMessages &messages, const QString &key)
{
    ActiveShowAvi(MainForm(), 6, messages.Msg(key));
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

int TfrmAprovCardMat::perguntaConfirmacao(const QString &key, int buttons) const
{
    return theHost().messageBox(msgPadrao.Msg(key), msgPadrao.Msg(QStringLiteral("CONFIRMA")), buttons,
                                MsgBoxIcon::Question, mbYes);
}

TfrmAprovCardMat::GridPosition TfrmAprovCardMat::posicaoGrade()
{
    if (!cdsAprovCardMatr.Active() || cdsAprovCardMatr.IsEmpty())
        return {};
    return {cdsAprovCardMatr.FieldByName(QStringLiteral("CDFILIAL")).AsString(),
            cdsAprovCardMatr.FieldByName(QStringLiteral("CDSERVFILI")).AsString(), true};
}

void TfrmAprovCardMat::voltaPosicaoGrade(const GridPosition &position)
{
    if (!position.valid || !cdsAprovCardMatr.Active() || cdsAprovCardMatr.IsEmpty())
        return;
    cdsAprovCardMatr.Locate({QStringLiteral("CDFILIAL"), QStringLiteral("CDSERVFILI")},
                            {position.branch, position.service});
}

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
    if (state == ds::DataSetState::Insert)
        cdsObservacao.FieldByName(QStringLiteral("DTMESCARDAPROVMATR")).setAsDateTime(depMesCard->GetDate());
    if (state == ds::DataSetState::Edit || state == ds::DataSetState::Insert)
        cdsObservacao.Post();
}

bool TfrmAprovCardMat::cardapioJaAprovado() const
{
    return ds::anyRowMatches(cdsAprovCardMatr, QStringLiteral("IDMARCADO = 'S' AND DTAPROCARDMATR IS NOT NULL"));
}

bool TfrmAprovCardMat::cardapioJaCancelado() const
{
    return ds::anyRowMatches(cdsAprovCardMatr, QStringLiteral("IDMARCADO = 'S' AND DTAPROCARDMATR IS NULL"));
}

void TfrmAprovCardMat::preencheDataLiberacao()
{
    ds::Bookmark mark = cdsAprovCardMatr.GetBookmark();
    cdsAprovCardMatr.DisableControls();
    const auto back = qScopeGuard([&] {
        if (!cdsAprovCardMatr.IsEmpty() && cdsAprovCardMatr.BookmarkValid(mark))
            cdsAprovCardMatr.GotoBookmark(mark);
        cdsAprovCardMatr.FreeBookmark(mark);
        if (cdsAprovCardMatr.ControlsDisabled())
            cdsAprovCardMatr.EnableControls();
    });
    ds::Field marker = cdsAprovCardMatr.FieldByName(QStringLiteral("IDMARCADO"));
    ds::Field approval = cdsAprovCardMatr.FieldByName(QStringLiteral("DTAPROCARDMATR"));
    for (cdsAprovCardMatr.First(); !cdsAprovCardMatr.Eof(); cdsAprovCardMatr.Next()) {
        if (marker.AsString() != QLatin1String("S"))
            continue;
        cdsAprovCardMatr.Edit();
        if (EmptyString(approval.AsString())) {
            approval.setAsDateTime(QDateTime::currentDateTime());
            cdsAprovCardMatr.FieldByName(QStringLiteral("CDOPERAPROCARDMATR")).setAsString(Operador());
            cdsAprovCardMatr.FieldByName(QStringLiteral("NMOPERADOR")).setAsString(NomeOperador());
        }
        cdsAprovCardMatr.Post();
    }
}

void TfrmAprovCardMat::confirmarOperacao()
{
    const bool marcado = servicoSelecionado();
    const bool informada = observacaoInformada();
    if (!marcado && !informada)
        MensErro(msgPadrao.Msg(QStringLiteral("CARD_INF")), true);
    QString flagRestricao = QStringLiteral("N");
    if (restricaocardapio()) {
        flagRestricao = QStringLiteral("S");
        msgPadrao.ShowMsg(QStringLiteral("VERIFICA_RESTR"), MsgDlgType::Information, mbOK, 0);
    }
    const GridPosition position = posicaoGrade();
    QString restricao;
    const QString grupo = medCdGrupo->text();
    if (!marcado) {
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
        preencheDataLiberacao();
        const auto wait = waitShown(msgPadrao, QStringLiteral("Aprov_card"));
        const QString tipoCusto = Ajusta(QString::number(NumeroTipoCusto(cbbTipoCust->currentIndex())), 2);
        const QVariant payload = rdmAprovCardMatr.confirmar(
            grupo, stListaFili, stListaServ, depMesCard->GetDate(), Operador(),
            informada ? packetOf(cdsObservacao) : QVariant(), packetOf(cdsAprovCardMatr), tipoCusto, flagRestricao);
        const contracts::AprovCardMatrClient::Confirmed confirmed =
            contracts::AprovCardMatrClient::confirmedRows(payload);
        cdsAprovCardMatr.setData(confirmed.grid);
        restricao = confirmed.restricao;
    }
    voltaPosicaoGrade(position);
    if (restricao == QLatin1String("S"))
        msgPadrao.ShowMsg(QStringLiteral("EXISTE_RESTRICAO"), MsgDlgType::Information, mbOK, 0);
}

bool TfrmAprovCardMat::gravaSomenteObservacao(const QString &pergunta, const QString &espera,
                                              const std::function<void()> &grava)
{
    switch (perguntaConfirmacao(pergunta, mbYes | mbNo | mbCancel)) {
    case mrCancel:
        cdsObservacao.Cancel();
        cdsObservacao.CancelUpdates();
        return true;
    case mrYes: {
        const auto wait = waitShown(msgPadrao, espera);
        grava();
        if (cdsObservacao.LogChanges())
            cdsObservacao.MergeChangeLog();
        return true;
    }
    default:
        return false;
    }
}

void TfrmAprovCardMat::cancelarOperacao()
{
    const bool marcado = servicoSelecionado();
    const bool informada = observacaoInformada();
    if (!marcado && !informada)
        MensErro(msgPadrao.Msg(QStringLiteral("CARD_INF")), true);
    if (!OperadorTemAcesso())
        MensErro(msgPadrao.Msg(QStringLiteral("OPER_SEM_ACESSO")), true);
    const GridPosition position = posicaoGrade();
    const QString grupo = medCdGrupo->text();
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
        try {
            preencheDataLiberacao();
            const auto wait = waitShown(msgPadrao, QStringLiteral("Canc_aprov"));
            const QVariant payload =
                rdmAprovCardMatr.cancelar(grupo, stListaFili, stListaServ, depMesCard->GetDate(), Operador(),
                                          informada ? packetOf(cdsObservacao) : QVariant(), packetOf(cdsAprovCardMatr));
            cdsAprovCardMatr.setData(contracts::AprovCardMatrClient::cancelledRows(payload));
        } catch (const ds::Error &e) {
            if (e.message() == QLatin1String("DATA_EXPIRADA"))
                throw HostError(msgPadrao.Msg(QStringLiteral("DATA_EXPIRADA")));
            throw;
        }
    }
    voltaPosicaoGrade(position);
}
