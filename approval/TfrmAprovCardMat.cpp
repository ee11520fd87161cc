/*
 * Assembles the approval screen: it loads the layout, resolves the controls, attaches their
 * handlers and wires the data sets and server connections. Rows travel from the client data sets
 * through the data sources to the month lookup, the grid and the observation memo, while events
 * come back through small lambdas that call the matching member. The keyboard handler decides
 * which keys reach the base screen.
 */
#include "approval/TfrmAprovCardMat.h"

#include "approval/ApprovalFields.h"
#include "approval/Cli_qmv31500.h"
#include "contracts/AprovCardMatrContract.h"
#include "contracts/CustProdContract.h"
#include "host/Session.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TDateEditPlus.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/FindBar.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Panel.h"
#include "platform/ui/VirtualKey.h"
#include "report/Cli_qmv31510.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>

using namespace host;

static const QString screenCode = QStringLiteral("QMV31500");

TfrmAprovCardMat::TfrmAprovCardMat(QWidget *parent) : TfrmRotiGeral(parent)
{
    // The order matters. Controls must be resolved before data sources are attached to them, and
    // the grid's fields must be defined before bindStatusLine looks up their indexes. runCreate
    // comes last, when everything is wired.
    loadLayout(screenCode, QStringLiteral("TfrmAprovCardMat.ui"), QStringLiteral("messages.txt"));
    bindControls();
    bindDataSets();
    bindConnections();
    bindConfirmCancel();
    bindPanel(*this, filters::FilterOptions::approval(), rdmAprovCardMatr);
    bindPendingWork();
    bindStatusLine();
    lblGrupFili->setBuddy(medCdGrupo);
    runCreate();
}

// Members are destroyed before the base class part of the window, so each source drops its data
// set here, while both still exist.
TfrmAprovCardMat::~TfrmAprovCardMat()
{
    // Controls go before the data sets they observe.
    for (ui::DataSource *s : {&dtsMesCard, &dtsAprovCardMatr, &dtsObservacao, &dtsParametros})
        s->setDataSet(nullptr);
}

void TfrmAprovCardMat::bindControls()
{
    lblGrupFili = control<QLabel>("lblGrupFili");
    grbCardapio = control<QGroupBox>("grbCardapio");
    depMesCard = control<TDateEditPlus>("depMesCard");
    btpMes = control<TBtnPesquisa>("btpMes");
    grbTipoCusto = control<QGroupBox>("grbTipoCusto");
    cbbTipoCust = control<QComboBox>("cbbTipoCust");
    panTop = control<ui::Panel>("panTop");
    panGrid = control<ui::Panel>("panGrid");
    panObs = control<ui::Panel>("panObs");
    splAjuste = control<QSplitter>("splAjuste");
    panClient = control<ui::Panel>("panClient");
    grbObs = control<QGroupBox>("grbObs");
    dbmObs = control<ui::DBMemo>("dbmObs");
    dbgDados = control<ui::DBGrid>("dbgDados");
    imgCheck = control<QLabel>("imgCheck");
    imgUnC = control<QLabel>("imgUnC");
    sbtCancela = control<TButtonFlat>("sbtCancela");
    sbtImprimir = control<TButtonFlat>("sbtImprimir");

    // The 208 is split into 75 and 133; QSplitter keeps to these proportions when its real size
    // differs.
    splAjuste->setSizes({75, 208 - 75});
    dbgDados->setOptions(ui::dgEditing | ui::dgTitles | ui::dgColumnResize | ui::dgColLines | ui::dgRowLines |
                         ui::dgTabs | ui::dgAlwaysShowSelection | ui::dgConfirmDelete | ui::dgCancelOnExit);
    QFont titleFont(QStringLiteral("MS Sans Serif"));
    titleFont.setPointSize(8);
    dbgDados->horizontalHeader()->setFont(titleFont);

    connect(sbtImprimir, &QToolButton::clicked, this,
            [this] { ui::guarded([this] { sbtImprimirClick(sbtImprimir); }); });
    btpMes->OnBeforePesq = [this](QObject *sender, bool &proceed) { btpMesBeforePesq(sender, proceed); };
    btpMes->OnAfterPesq = [this](QObject *sender) { btpMesAfterPesq(sender); };
    // The first handler is left empty: only leaving the month field needs a reaction.
    ui::watchFocus(depMesCard, {}, [this] { depMesCardExit(depMesCard); });
    panTop->OnEnter = [this] { panTopEnter(panTop); };
    panTop->OnExit = [this] { panTopExit(panTop); };
    panGrid->OnEnter = [this] { panGridEnter(panGrid); };
    bindGrid();
}

void TfrmAprovCardMat::bindGrid()
{
    dbgDados->OnDrawColumnCell = [this](const QRect &rect, int dataCol, const ui::GridColumn &column, int state) {
        dbgDadosDrawColumnCell(dbgDados, rect, dataCol, column, state);
    };
    dbgDados->OnCellClick = [this](const ui::GridColumn &column) { dbgDadosCellClick(column); };
    dbgDados->OnKeyDown = [this](quint16 &key, Qt::KeyboardModifiers shift) { dbgDadosKeyDown(dbgDados, key, shift); };
    dbgDados->OnTitleClick = [this](const ui::GridColumn &column) { dbgDadosTitleClick(column); };
    dbgDados->OnEnter = [this] { dbgDadosEnter(dbgDados); };
    dbgDados->OnColEnter = [this] { dbgDadosColEnter(dbgDados); };
    // The test takes a row number, so the answer does not depend on where the cursor is.
    dbgDados->OnRowDisabled = [this](int row) { return rowDeadlinePassed(row); };
    // Without this policy Qt does not emit the customContextMenuRequested signal connected below.
    dbgDados->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgDados, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { dbgDadosContextMenu(pos); });
    bindFind();
}

void TfrmAprovCardMat::bindDataSets()
{
    // Field definitions come first, then the handlers that work on those fields; sources and
    // controls are attached last, to data sets that are already complete.
    cdsAprovCardMatr.setFieldDefs(approval::aprovCardMatrFields());
    cdsObservacao.setFieldDefs(approval::observacaoFields());
    cdsMesCard.setFieldDefs(approval::mesCardFields());
    cdsParametros.setFieldDefs(approval::parametrosFields());
    cdsAprovCardMatr.BeforeInsert = [this](ds::ClientDataSet &set) { cdsAprovCardMatrBeforeInsert(set); };
    cdsAprovCardMatr.OnCalcFields = [this](ds::ClientDataSet &set) { cdsAprovCardMatrCalcFields(set); };
    cdsMesCard.OnCalcFields = [this](ds::ClientDataSet &set) { cdsMesCardCalcFields(set); };
    dtsMesCard.setDataSet(&cdsMesCard);
    dtsAprovCardMatr.setDataSet(&cdsAprovCardMatr);
    dtsObservacao.setDataSet(&cdsObservacao);
    dtsParametros.setDataSet(&cdsParametros);

    // These pointers are set by bindControls, which must have run before.
    btpMes->setDataSource(&dtsMesCard);
    dbgDados->setDataSource(&dtsAprovCardMatr);
    dbmObs->setDataSource(&dtsObservacao);
}

void TfrmAprovCardMat::bindConnections()
{
    // Host and port are not fixed here: the BeforeConnect handlers read them when a connection is
    // about to open.
    netAprovCardMatr.ServerName = contracts::aprovCardMatr::module().name;
    netAprovCardMatr.BeforeConnect = [this](TNetConnection &c) { netAprovCardMatrBeforeConnect(c); };
    netCustProd.ServerName = contracts::custProd::module().name;
    netCustProd.BeforeConnect = [this](TNetConnection &c) { netCustProdBeforeConnect(c); };
}

void TfrmAprovCardMat::netAprovCardMatrBeforeConnect(TNetConnection &connection)
{
    connection.Host = WebURL();
    connection.Port = WebPort();
}

void TfrmAprovCardMat::netCustProdBeforeConnect(TNetConnection &connection)
{
    connection.Host = WebURL();
    connection.Port = WebPort();
}

void TfrmAprovCardMat::FormKeyDown(QObject *sender, quint16 &key, Qt::KeyboardModifiers shift)
{
    // This test stands before the one for Ctrl+F, so that combination too is left to the find bar
    // while it has the focus.
    if (findBar->isAncestorOf(QApplication::focusWidget()))
        return; // the find bar's keys are its own (Escape closes the bar, not the screen)
    // Only the Ctrl bit is tested, so Ctrl+Shift+F opens the bar as well. Zeroing the key marks it
    // as used, and the return keeps it from the base screen.
    if (key == 'F' && (shift & Qt::ControlModifier)) {
        openFind();
        key = 0;
        return;
    }
    if (key == ui::vk::Escape && dbgDados->isEditing())
        return; // the cell's editor undoes the cell; a second Escape closes the screen
    // An operator without access gets none of the base screen's key handling, while Ctrl+F above
    // works for everyone.
    if (OperadorTemAcesso())
        TfrmRotiGeral::FormKeyDown(sender, key, shift);
}

void TfrmAprovCardMat::sbtImprimirClick(QObject *)
{
    // Text still in the open cell editor is not yet in its row, so it is written there before the
    // report opens.
    commitGridEdit();
    report::criaMatAprovCard();
}

void TfrmAprovCardMat::vd_AgrupFili()
{
    validaGrupo();
}
