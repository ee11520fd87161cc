#include "TfrmMatAprovCard.h"

#include "FilterFields.h"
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
    bindDataSets();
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

void TfrmMatAprovCard::bindDataSets()
{
    cdsAgrupFili.setFieldDefs(filters::agrupFiliFields());
    cdsFilial.setFieldDefs(filters::filialFields(filters::Screen::Report));
    cdsServico.setFieldDefs(filters::servicoFields());
    dtsAgrupFili.setDataSet(&cdsAgrupFili);
    dtsServico.setDataSet(&cdsServico);
    btpGrupo->setDataSource(&dtsAgrupFili);
    netAprovCard.ServerName = QStringLiteral("QMV31500.rdmAprovCardMatr");
    netAprovCard.ThrowException = false;
    netAprovCard.BeforeConnect = [this](TNetConnection &c) { netAprovCardBeforeConnect(c); };
}

void TfrmMatAprovCard::netAprovCardBeforeConnect(TNetConnection &connection)
{
    connection.Host = WebURL();
    connection.Port = WebPort();
}

void TfrmMatAprovCard::FormCreate(QObject *sender) { TfrmDadosGerRel::FormCreate(sender); }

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
