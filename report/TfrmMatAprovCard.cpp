#include "TfrmMatAprovCard.h"

#include "AprovCardMatrContract.h"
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
    while (netAprovCard.Connected())
        netAprovCard.setConnected(false);
}

void TfrmMatAprovCard::sbtPrintClick(QObject *sender)
{
    TfrmDadosGerRel::sbtPrintClick(sender);
}

void TfrmMatAprovCard::sbtPreviewClick(QObject *sender)
{
    TfrmDadosGerRel::sbtPreviewClick(sender);
}

void TfrmMatAprovCard::sbtSalvarComoClick(QObject *sender)
{
    TfrmDadosGerRel::sbtSalvarComoClick(sender);
}

void TfrmMatAprovCard::onPrint()
{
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
    validaGrupo();
}
