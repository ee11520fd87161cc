#pragma once

#include "ClientDataSet.h"
#include "DataSource.h"
#include "FilterPanel.h"
#include "TADOIBQuery.h"
#include "TNetConnection.h"
#include "TfrmDadosGerRel.h"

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
class TfrmMatAprovCard : public host::TfrmDadosGerRel {
    Q_OBJECT
public:
    explicit TfrmMatAprovCard(QWidget *parent = nullptr);
    ~TfrmMatAprovCard() override;

    QGroupBox *grbAgrupFilial;
    QLineEdit *medCdGrupo;
    host::TBtnPesquisa *btpGrupo;
    QLineEdit *edtNmGrupo;
    QGroupBox *grbFilial;
    QRadioButton *rbtTodosFili;
    QRadioButton *rbtListaFili;
    host::TButtonFlat *btnFilial;
    QGroupBox *grbServico;
    QRadioButton *rbtTodosServ;
    QRadioButton *rbtListaServ;
    host::TButtonFlat *btnServico;
    QGroupBox *grbData;
    QLabel *lblDtIni;
    host::TDateEditPlus *depMesCardIni;
    QLabel *lblDtFin;
    host::TDateEditPlus *depMesCardFin;
    QCheckBox *chbCardAprov;

    ds::ClientDataSet cdsAgrupFili{"cdsAgrupFili"};
    ds::ClientDataSet cdsFilial{"cdsFilial"};
    ds::ClientDataSet cdsServico{"cdsServico"};
    ui::DataSource dtsAgrupFili, dtsFilial, dtsServico;
    host::TADOIBQuery qryFilial{"qryFilial"};
    host::TADOIBQuery qryModuFili{"qryModuFili"};
    host::TNetConnection netAprovCard;

    // Handlers of the filter panel (its controls are bound to them).
    void btpGrupoBeforePesq(QObject *sender, bool &proceed);
    void btpGrupoAfterPesq(QObject *sender);
    void medCdGrupoChange();
    void medCdGrupoExit();
    void rbtTodosFiliClick();
    void rbtListaFiliClick();
    void rbtListaFiliKeyDown(quint16 &key, Qt::KeyboardModifiers shift);
    void btnFilialClick();
    void rbtTodosServClick();
    void rbtListaServClick();
    void rbtListaServKeyDown(quint16 &key, Qt::KeyboardModifiers shift);
    void btnServicoClick();

    void vd_Filial();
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

    std::unique_ptr<filters::FilterPanel> panel_;

    QString stListaServ;
    QString stListaFili;
};
