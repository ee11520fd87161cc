#include "TfrmMatAprovCard.h"

#include "Session.h"
#include "TBtnPesquisa.h"
#include "TButtonFlat.h"
#include "TDateEditPlus.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace host;

static const QString screenCode = QStringLiteral("QMV31510");

TfrmMatAprovCard::TfrmMatAprovCard(QWidget *parent) : TfrmDadosGerRel(parent)
{
    loadLayout(screenCode, QStringLiteral("TfrmMatAprovCard.ui"), QStringLiteral("messages.txt"));
    bindControls();
    bindConnection();
    const filters::FilterPanelParts parts{medCdGrupo,   btpGrupo,    edtNmGrupo,   rbtTodosFili, rbtListaFili,
                                          btnFilial,    rbtTodosServ, rbtListaServ, btnServico,   nullptr,
                                          cdsAgrupFili, cdsFilial,   cdsServico,   qryFilial,    qryModuFili,
                                          dtsAgrupFili, dtsFilial,   dtsServico,   netAprovCard, msgPadrao,
                                          stListaFili,  stListaServ};
    panel_ = std::make_unique<filters::FilterPanel>(filters::Screen::Report, parts);
    panel_->prepare();
    filters::bindFilterHandlers(this, parts);
    runCreate();
}

TfrmMatAprovCard::~TfrmMatAprovCard()
{
    for (ui::DataSource *s : {&dtsAgrupFili, &dtsFilial, &dtsServico})
        s->setDataSet(nullptr);
}

void TfrmMatAprovCard::bindControls()
{
    grbAgrupFilial = control<QGroupBox>("grbAgrupFilial");
    medCdGrupo = control<QLineEdit>("medCdGrupo");
    btpGrupo = control<TBtnPesquisa>("btpGrupo");
    edtNmGrupo = control<QLineEdit>("edtNmGrupo");
    grbFilial = control<QGroupBox>("grbFilial");
    rbtTodosFili = control<QRadioButton>("rbtTodosFili");
    rbtListaFili = control<QRadioButton>("rbtListaFili");
    btnFilial = control<TButtonFlat>("btnFilial");
    grbServico = control<QGroupBox>("grbServico");
    rbtTodosServ = control<QRadioButton>("rbtTodosServ");
    rbtListaServ = control<QRadioButton>("rbtListaServ");
    btnServico = control<TButtonFlat>("btnServico");
    grbData = control<QGroupBox>("grbData");
    lblDtIni = control<QLabel>("lblDtIni");
    depMesCardIni = control<TDateEditPlus>("depMesCardIni");
    lblDtFin = control<QLabel>("lblDtFin");
    depMesCardFin = control<TDateEditPlus>("depMesCardFin");
    chbCardAprov = control<QCheckBox>("chbCardAprov");
}

void TfrmMatAprovCard::bindConnection()
{
    netAprovCard.ServerName = QStringLiteral("QMV31500.rdmAprovCardMatr");
    netAprovCard.ThrowException = false;
    netAprovCard.BeforeConnect = [this](TNetConnection &c) { netAprovCardBeforeConnect(c); };
}

void TfrmMatAprovCard::netAprovCardBeforeConnect(TNetConnection &connection)
{
    connection.Host = WebURL();
    connection.Port = WebPort();
}

void TfrmMatAprovCard::FormCreate(QObject *sender)
{
    TfrmDadosGerRel::FormCreate(sender);
    if (ModuFili())
        panel_->perBranchStartUp();
}

void TfrmMatAprovCard::FormActivate(QObject *sender) { TfrmDadosGerRel::FormActivate(sender); }

void TfrmMatAprovCard::FormClose(QObject *sender, CloseAction &action)
{
    TfrmDadosGerRel::FormClose(sender, action);
    while (netAprovCard.Connected())
        netAprovCard.setConnected(false);
}

void TfrmMatAprovCard::sbtPrintClick(QObject *sender) { TfrmDadosGerRel::sbtPrintClick(sender); }

void TfrmMatAprovCard::sbtPreviewClick(QObject *sender) { TfrmDadosGerRel::sbtPreviewClick(sender); }

void TfrmMatAprovCard::sbtSalvarComoClick(QObject *sender) { TfrmDadosGerRel::sbtSalvarComoClick(sender); }

void TfrmMatAprovCard::onPrint() { sbtPrintClick(sbtPrint); }
void TfrmMatAprovCard::onPreview() { sbtPreviewClick(sbtPreview); }
void TfrmMatAprovCard::onSaveAs() { sbtSalvarComoClick(sbtSalvarComo); }

void TfrmMatAprovCard::btpGrupoBeforePesq(QObject *sender, bool &proceed) { panel_->btpGrupoBeforePesq(sender, proceed); }
void TfrmMatAprovCard::btpGrupoAfterPesq(QObject *sender) { panel_->btpGrupoAfterPesq(sender); }
void TfrmMatAprovCard::medCdGrupoChange() { panel_->medCdGrupoChange(); }
void TfrmMatAprovCard::medCdGrupoExit() { panel_->medCdGrupoExit(); }
void TfrmMatAprovCard::rbtTodosFiliClick() { panel_->rbtTodosFiliClick(); }
void TfrmMatAprovCard::rbtListaFiliClick() { panel_->rbtListaFiliClick(); }
void TfrmMatAprovCard::rbtListaFiliKeyDown(quint16 &key, Qt::KeyboardModifiers shift) { panel_->rbtListaFiliKeyDown(key, shift); }
void TfrmMatAprovCard::btnFilialClick() { panel_->btnFilialClick(); }
void TfrmMatAprovCard::rbtTodosServClick() { panel_->rbtTodosServClick(); }
void TfrmMatAprovCard::rbtListaServClick() { panel_->rbtListaServClick(); }
void TfrmMatAprovCard::rbtListaServKeyDown(quint16 &key, Qt::KeyboardModifiers shift) { panel_->rbtListaServKeyDown(key, shift); }
void TfrmMatAprovCard::btnServicoClick() { panel_->btnServicoClick(); }
void TfrmMatAprovCard::vd_Filial() { panel_->vd_Filial(); }
void TfrmMatAprovCard::validaAgrupamento() { panel_->validaGrupo(); }
