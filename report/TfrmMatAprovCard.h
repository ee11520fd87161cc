#pragma once

#include "clients/AprovCardMatrClient.h"
#include "filters/FilterScreen.h"
#include "host/TADOIBQuery.h"
#include "host/TNetConnection.h"
#include "host/TfrmDadosGerRel.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TestReportScreen;
class TestFilterPanel;

namespace host {
class TBtnPesquisa;
class TButtonFlat;
class TDateEditPlus;
} // namespace host

// The approval report screen: collects the branch-group, branch and service filters, a range of
// menu months and "Somente Cardápio Aprovado", and hands them to the report. Modal; a new window
// for every call of CriaMatAprovCard.
class TfrmMatAprovCard : public host::TfrmDadosGerRel, public filters::FilterScreen {
    Q_OBJECT
public:
    explicit TfrmMatAprovCard(QWidget *parent = nullptr);

    QGroupBox *grbAgrupFilial;
    QGroupBox *grbData;
    QLabel *lblDtIni;
    host::TDateEditPlus *depMesCardIni;
    QLabel *lblDtFin;
    host::TDateEditPlus *depMesCardFin;
    QCheckBox *chbCardAprov;

    host::TNetConnection netAprovCard;
    contracts::AprovCardMatrClient rdmAprovCardMatr{netAprovCard};

    void validaCampos();
    void validaAgrupamento();

protected:
    void onCreate() override { FormCreate(this); }
    void onActivate() override { FormActivate(this); }
    void onClose(host::CloseAction &action) override { FormClose(this, action); }
    void onPrint() override;
    void onPreview() override;
    void onSaveAs() override;

private:
    friend class ::TestReportScreen;
    friend class ::TestFilterPanel;

    void bindControls();
    void bindConnection();

    void netAprovCardBeforeConnect(host::TNetConnection &connection);
    void FormCreate(QObject *sender);
    void FormActivate(QObject *sender);
    void FormClose(QObject *sender, host::CloseAction &action);
    void sbtPrintClick(QObject *sender);
    void sbtPreviewClick(QObject *sender);
    void sbtSalvarComoClick(QObject *sender);
    void rpddPadraoBeforeGetQueryParams(host::ReportParams &params, bool &flag);
    // The branch list of the report's parameters: every branch's code after a "_" with "Todas",
    // the panel's selection with "Lista".
    QString listaFiliaisRelatorio();
};
