/*
 * Shows the server's judgement of one menu in a grid with a summary line above the details. The
 * constructor wires the layout, the data set, the grid and the connection, but asks the server
 * nothing. calcula fetches an evaluation, loads its rows into the data set and passes the whole to
 * showSituation, and the confirm button runs the same method again. The display texts of each row
 * are computed on the client by cdsRestricoesCalcFields from hidden fields of the server's packet.
 */
#include "restrictions/TfrmRestrCardapio.h"

#include "contracts/AprovCardMatrContract.h"
#include "host/Session.h"
#include "host/ShowAvi.h"
#include "host/TButtonFlat.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/HandlerGuard.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>

using namespace host;

static const QString screenCode = QStringLiteral("QMV28146");

TfrmRestrCardapio::TfrmRestrCardapio(const restrictions::RestrictionParameters &parameters, QWidget *parent)
    : TfrmRotiGeral(parent), parameters_(parameters)
{
    loadLayout(screenCode, QStringLiteral("TfrmRestrCardapio.ui"), QStringLiteral("messages.txt"));
    edtFilial = control<QLineEdit>("edtFilial");
    edtServico = control<QLineEdit>("edtServico");
    edtMes = control<QLineEdit>("edtMes");
    lblSituacao = control<QLabel>("lblSituacao");
    dbgRestricoes = control<ui::DBGrid>("dbgRestricoes");

    const QVector<ds::FieldDef> packet = contracts::aprovCardMatr::restrictionFields();
    const auto field = [&](const char *name) { return ds::fieldNamed(packet, QLatin1String(name)); };
    // The hidden fields are the raw server values, and the three calculated ones are the texts
    // shown in their place. Hidden fields have to stay in this list, because
    // cdsRestricoesCalcFields reads them by name.
    cdsRestricoes.setFieldDefs({field("CDTIPOCUSTO").label("Código"), field("NMTIPOCUSTO").label("Tipo de Custo"),
                                field("VLCUSTOMAX").hidden(), field("VLCUSTOREFEICAO").hidden(),
                                field("IDINFRINGE").hidden(),
                                ds::FieldDef::text("DSPERMITIDO", 40).label("Permitido pelo contrato").asCalculated(),
                                ds::FieldDef::text("DSCARDAPIO", 20).label("Custo do cardápio").asCalculated(),
                                ds::FieldDef::text("DSSITUACAO", 30).label("Situação").asCalculated()});
    cdsRestricoes.OnCalcFields = [this](ds::ClientDataSet &set) { cdsRestricoesCalcFields(set); };
    dtsRestricoes.setDataSet(&cdsRestricoes);
    dbgRestricoes->setDataSource(&dtsRestricoes);
    dbgRestricoes->setOptions(ui::dgTitles | ui::dgColumnResize | ui::dgColLines | ui::dgRowLines | ui::dgRowSelect |
                              ui::dgAlwaysShowSelection);

    netAprovCardMatr.ServerName = contracts::aprovCardMatr::module().name;
    // Host and port are read when the connection asks for them, not when the window is built.
    netAprovCardMatr.BeforeConnect = [](TNetConnection &c) {
        c.Host = WebURL();
        c.Port = WebPort();
    };
    connect(sbtConfirma, &QToolButton::clicked, this,
            [this] { ui::guarded([this] { sbtConfirmaClick(sbtConfirma); }); });

    edtFilial->setText(parameters_.branch);
    edtServico->setText(parameters_.service);
    edtMes->setText(parameters_.month.toString(QStringLiteral("MM/yyyy")));
    setWindowTitle(
        msgPadrao.Msg(QStringLiteral("TITULO")).arg(parameters_.branch, parameters_.service, edtMes->text()));
    // Read-only: the judgement made at opening stays as it is; nothing to recalculate.
    sbtConfirma->setVisible(!parameters_.readOnly);
    sbtConfirma->setEnabled(!parameters_.readOnly);
    // With the confirm button hidden, the cancel button takes its position so that no gap is left.
    if (parameters_.readOnly)
        sbtCancel->move(sbtConfirma->pos());
    runCreate();
}

TfrmRestrCardapio::~TfrmRestrCardapio()
{
    dtsRestricoes.setDataSet(nullptr); // the grid goes before the data set it observes
}

void TfrmRestrCardapio::FormClose(QObject *sender, CloseAction &action)
{
    TfrmRotiGeral::FormClose(sender, action);
    netAprovCardMatr.setConnected(false);
}

void TfrmRestrCardapio::sbtConfirmaClick(QObject *)
{
    calcula();
}

void TfrmRestrCardapio::calcula()
{
    ActiveShowAvi(MainForm(), 1, msgPadrao.Msg(QStringLiteral("Calc_restr")));
    try {
        // The connection stays open between recalculations, and FormClose ends it. The test lets a
        // later call reconnect if it was dropped.
        if (!netAprovCardMatr.Connected())
            netAprovCardMatr.setConnected(true);
        const auto evaluation = rdmAprovCardMatr.getRestricoesCardapio(parameters_.branch, parameters_.service,
                                                                       QDateTime(parameters_.month, QTime(0, 0)));
        // Reached only once the server has answered: if the call throws, the rows and the
        // situation of the previous judgement stay as they were.
        cdsRestricoes.setData(evaluation.restrictions);
        showSituation(evaluation);
        DeactiveShowAvi();
    } catch (...) {
        // The animation has to be taken down on failure too. The exception then goes on to the
        // caller, which is the guarded click, or iniProc, where the unfinished window is
        // destroyed.
        DeactiveShowAvi();
        throw;
    }
}

void TfrmRestrCardapio::showSituation(const contracts::AprovCardMatrClient::RestrictionsEvaluation &evaluation)
{
    // The order decides which text wins: an evaluation that is restricted and lacks contract data
    // shows SITU_SEM_CONTRATO whatever infringes says, because infringes is looked at only when
    // the contract data is there.
    const char *key = !evaluation.restricted             ? "SITU_SEM_RESTR"
                      : evaluation.contractDataMissing() ? "SITU_SEM_CONTRATO"
                      : evaluation.infringes             ? "SITU_INFRINGE"
                                                         : "SITU_ATENDE";
    lblSituacao->setText(msgPadrao.Msg(QLatin1String(key)));
    // Without restrictions or without contract data there is nothing to compare row by row, so
    // only the label remains.
    dbgRestricoes->setVisible(evaluation.restricted && !evaluation.contractDataMissing());
}

void TfrmRestrCardapio::cdsRestricoesCalcFields(ds::ClientDataSet &dataSet)
{
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil); // the contracts' currency
    // Uses Brazilian separators and two decimals: 1234.5 becomes "R$ 1.234,50".
    const auto money = [&](const ds::Field &f) { return QStringLiteral("R$ ") + locale.toString(f.AsFloat(), 'f', 2); };
    dataSet.FieldByName(QStringLiteral("DSPERMITIDO"))
        .setAsString(
            msgPadrao.Msg(QStringLiteral("PERMITIDO")).arg(money(dataSet.FieldByName(QStringLiteral("VLCUSTOMAX")))));
    const ds::Field cost = dataSet.FieldByName(QStringLiteral("VLCUSTOREFEICAO"));
    // A null cost gets its own text, since formatting it as money would make it look like a real
    // amount.
    dataSet.FieldByName(QStringLiteral("DSCARDAPIO"))
        .setAsString(cost.IsNull() ? msgPadrao.Msg(QStringLiteral("SEM_CUSTO")) : money(cost));
    // Only the exact text "S" counts as infringed; any other value, an empty one included, shows
    // ATENDIDA.
    const bool infringed = dataSet.FieldByName(QStringLiteral("IDINFRINGE")).AsString() == QLatin1String("S");
    dataSet.FieldByName(QStringLiteral("DSSITUACAO"))
        .setAsString(msgPadrao.Msg(QLatin1String(infringed ? "INFRINGIDA" : "ATENDIDA")));
}
