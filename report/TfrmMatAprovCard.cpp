/*
 * Runs the filter screen of the approval report. The constructor loads the layout and binds
 * controls, connection and filter panel before the creation step. Print, preview and save share
 * one path: the checks run first and end the command by an abort when input is wrong, then the
 * base class goes on. The parameter callback reads the filters from the controls at the moment it
 * is called. The connection opens on activation and is shut when the form closes.
 */
#include "report/TfrmMatAprovCard.h"

#include "contracts/AprovCardMatrContract.h"
#include "contracts/SelectionList.h"
#include "host/Consiste.h"
#include "host/ReportParams.h"
#include "host/Session.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace host;

static const QString screenCode = QStringLiteral("QMV31510");

TfrmMatAprovCard::TfrmMatAprovCard(QWidget *parent) : TfrmDadosGerRel(parent)
{
    // The order counts: bindControls() looks widgets up by name, so the layout has to be loaded
    // first, and runCreate() comes last so that the creation handlers find controls, callbacks and
    // panel in place.
    loadLayout(screenCode, QStringLiteral("TfrmMatAprovCard.ui"), QStringLiteral("messages.txt"));
    bindControls();
    bindConnection();
    bindPanel(*this, filters::FilterOptions::report(), rdmAprovCardMatr);
    runCreate();
}

void TfrmMatAprovCard::bindControls()
{
    grbAgrupFilial = control<QGroupBox>("grbAgrupFilial");
    grbData = control<QGroupBox>("grbData");
    lblDtIni = control<QLabel>("lblDtIni");
    depMesCardIni = control<TDateEditPlus>("depMesCardIni");
    lblDtFin = control<QLabel>("lblDtFin");
    depMesCardFin = control<TDateEditPlus>("depMesCardFin");
    chbCardAprov = control<QCheckBox>("chbCardAprov");
}

void TfrmMatAprovCard::bindConnection()
{
    netAprovCard.ServerName = contracts::aprovCardMatr::module().name;
    netAprovCard.BeforeConnect = [this](TNetConnection &c) { netAprovCardBeforeConnect(c); };
    rpddPadrao.BeforeGetQueryParams = [this](ReportParams &params, bool &flag) {
        rpddPadraoBeforeGetQueryParams(params, flag);
    };
}

void TfrmMatAprovCard::netAprovCardBeforeConnect(TNetConnection &connection)
{
    // Host and port are read when the callback runs, not when the window is built.
    connection.Host = WebURL();
    connection.Port = WebPort();
}

void TfrmMatAprovCard::FormCreate(QObject *sender)
{
    TfrmDadosGerRel::FormCreate(sender);
    if (ModuFili())
        perBranchStartUp();
}

void TfrmMatAprovCard::FormActivate(QObject *sender)
{
    TfrmDadosGerRel::FormActivate(sender);
    netAprovCard.setConnected(true);
}

void TfrmMatAprovCard::FormClose(QObject *sender, CloseAction &action)
{
    TfrmDadosGerRel::FormClose(sender, action);
    // One setConnected(false) is not taken as enough: the call is repeated until Connected()
    // reports false.
    while (netAprovCard.Connected())
        netAprovCard.setConnected(false);
}

void TfrmMatAprovCard::sbtPrintClick(QObject *sender)
{
    // Both checks stand before the base handler because a failed one in validaCampos() leaves by
    // an abort, which keeps the base class from starting. Preview and save keep the same order.
    vd_Filial();
    validaCampos();
    TfrmDadosGerRel::sbtPrintClick(sender);
}

void TfrmMatAprovCard::sbtPreviewClick(QObject *sender)
{
    vd_Filial();
    validaCampos();
    TfrmDadosGerRel::sbtPreviewClick(sender);
}

void TfrmMatAprovCard::sbtSalvarComoClick(QObject *sender)
{
    vd_Filial();
    validaCampos();
    TfrmDadosGerRel::sbtSalvarComoClick(sender);
}

// Shows the message through MensErro with the focus on `control` first; MensErro's abort ends
// the caller.
static void stopAt(QWidget *control, const QString &message)
{
    control->setFocus();
    MensErro(message, true);
}

// The first failed check ends the method, so the operator gets one message at a time. The dates
// are compared last, once both are known to be filled in.
void TfrmMatAprovCard::validaCampos()
{
    validaAgrupamento();
    // An empty service list is refused only while the list choice is active; with all services it
    // is not used.
    if (stListaServ.isEmpty() && rbtListaServ->isChecked())
        stopAt(rbtListaServ, msgPadrao.Msg(QStringLiteral("SERV_VAZIO")));
    depMesCardIni->CheckValidDate();
    depMesCardFin->CheckValidDate();
    if (EmptyString(depMesCardIni->text()))
        stopAt(depMesCardIni, msgPadrao.Msg(QStringLiteral("DATA_INI")));
    if (EmptyString(depMesCardFin->text()))
        stopAt(depMesCardFin, msgPadrao.Msg(QStringLiteral("DATA_FIN")));
    // Equal dates pass, so the range may be a single month.
    if (depMesCardIni->GetDate() > depMesCardFin->GetDate())
        stopAt(depMesCardIni, msgPadrao.Msg(QStringLiteral("DATA_MENOR")));
}

// Every branch code of a data set's rows, from the first row to the last, as the report's list.
static QString underscoreList(ds::ClientDataSet &set)
{
    QStringList codes;
    // Moves the set's own current row and leaves it past the last one; a set without rows passes
    // an empty list to formatKeyList().
    for (set.First(); !set.Eof(); set.Next())
        codes << set.FieldByName(QStringLiteral("CDFILIAL")).AsString();
    return contracts::formatKeyList(codes);
}

QString TfrmMatAprovCard::listaFiliaisRelatorio()
{
    if (!rbtTodosFili->isChecked())
        return stListaFili;
    // "All" has two sources: without a group, the query run for the operator; with one, the server
    // call for that group and operator. The query is closed first so that Open() runs it again
    // with the parameter just set.
    if (EmptyString(medCdGrupo->text())) {
        qryFilial.Close();
        qryFilial.ParamByName(QStringLiteral("P_CDOPERADOR")) = Operador();
        qryFilial.Open();
        return underscoreList(qryFilial.Query);
    }
    cdsFilial.setData(rdmAprovCardMatr.getFiliaisdoGrupo(medCdGrupo->text(), Operador()));
    return underscoreList(cdsFilial);
}

void TfrmMatAprovCard::rpddPadraoBeforeGetQueryParams(ReportParams &params, bool &)
{
    const QString filiais = listaFiliaisRelatorio();
    const QString servicos = rbtTodosServ->isChecked() ? QStringLiteral("T") : stListaServ;
    const auto setText = [&](const char *name, const QString &value) {
        // A name that the report does not declare is passed over instead of being looked up.
        if (ExistParam(params, QLatin1String(name)))
            params.ParamByName(QLatin1String(name)).setAsString(value);
    };
    const auto setDate = [&](const char *name, const QDateTime &value) {
        if (ExistParam(params, QLatin1String(name)))
            params.ParamByName(QLatin1String(name)).setAsDate(value);
    };
    setText("P_CDGRUPO", EmptyString(medCdGrupo->text()) ? QStringLiteral("") : medCdGrupo->text());
    setText("L_FILIAL1", filiais);
    setText("L_SERVICO1", servicos);
    // The second pair takes its values from the same two locals as the first, so both filter by
    // identical lists.
    setText("L_FILIAL2", filiais);
    setText("L_SERVICO2", servicos);
    setDate("P_DTMESAPROVINI", depMesCardIni->GetDate());
    setDate("P_DTMESAPROVFIN", depMesCardFin->GetDate());
    // A cleared box is sent as "T", the letter also used above for all services, so the parameter
    // is not left empty.
    setText("P_CARDAPROV", chbCardAprov->isChecked() ? QStringLiteral("S") : QStringLiteral("T"));
}

void TfrmMatAprovCard::onPrint()
{
    // The hook goes through the click handler with its button as sender, so the checks there apply
    // here too.
    sbtPrintClick(sbtPrint);
}
void TfrmMatAprovCard::onPreview()
{
    sbtPreviewClick(sbtPreview);
}
void TfrmMatAprovCard::onSaveAs()
{
    sbtSalvarComoClick(sbtSalvarComo);
}

void TfrmMatAprovCard::validaAgrupamento()
{
    // This is the whole grouping check; validaCampos() runs it before its own tests.
    validaGrupo();
}
