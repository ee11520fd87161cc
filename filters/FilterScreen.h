#pragma once

#include "ClientDataSet.h"
#include "DataSource.h"
#include "FilterPanel.h"
#include "TADOIBQuery.h"

#include <memory>

class QGroupBox;

namespace filters {

// What both screens have of the filter panel: its controls (found in the screen's layout by
// name), its data sets and queries, and its handlers under their names, each handing over to the
// screen's panel. A screen inherits it and calls makePanel() once its layout is built.
class FilterScreen {
public:
    QLineEdit *medCdGrupo = nullptr;
    host::TBtnPesquisa *btpGrupo = nullptr;
    QLineEdit *edtNmGrupo = nullptr;
    QGroupBox *grbFilial = nullptr;
    QRadioButton *rbtTodosFili = nullptr;
    QRadioButton *rbtListaFili = nullptr;
    host::TButtonFlat *btnFilial = nullptr;
    QGroupBox *grbServico = nullptr;
    QRadioButton *rbtTodosServ = nullptr;
    QRadioButton *rbtListaServ = nullptr;
    host::TButtonFlat *btnServico = nullptr;

    ds::ClientDataSet cdsAgrupFili{"cdsAgrupFili"};
    ds::ClientDataSet cdsFilial{"cdsFilial"};
    ds::ClientDataSet cdsServico{"cdsServico"};
    host::TADOIBQuery qryFilial{"qryFilial"};
    host::TADOIBQuery qryModuFili{"qryModuFili"};
    ui::DataSource dtsAgrupFili, dtsFilial, dtsServico;

    void btpGrupoBeforePesq(QObject *sender, bool &proceed) { panel_->btpGrupoBeforePesq(sender, proceed); }
    void btpGrupoAfterPesq(QObject *sender) { panel_->btpGrupoAfterPesq(sender); }
    void medCdGrupoChange() { panel_->medCdGrupoChange(); }
    void medCdGrupoExit() { panel_->medCdGrupoExit(); }
    void rbtTodosFiliClick() { panel_->rbtTodosFiliClick(); }
    void rbtListaFiliClick() { panel_->rbtListaFiliClick(); }
    void rbtListaFiliKeyDown(quint16 &key, Qt::KeyboardModifiers shift) { panel_->rbtListaFiliKeyDown(key, shift); }
    void btnFilialClick() { panel_->btnFilialClick(); }
    void rbtTodosServClick() { panel_->rbtTodosServClick(); }
    void rbtListaServClick() { panel_->rbtListaServClick(); }
    void rbtListaServKeyDown(quint16 &key, Qt::KeyboardModifiers shift) { panel_->rbtListaServKeyDown(key, shift); }
    void btnServicoClick() { panel_->btnServicoClick(); }
    void vd_Filial() { panel_->vd_Filial(); }

protected:
    // Finds the panel's controls in the form's layout, creates the panel and binds the controls
    // to the handlers above. `groupLabel` is the approval screen's label, null on the report.
    template <typename Form>
    void makePanel(Form *form, Screen screen, QWidget *groupLabel, contracts::AprovCardMatrClient &server,
                   QString &stListaFili, QString &stListaServ)
    {
        medCdGrupo = form->template control<QLineEdit>("medCdGrupo");
        btpGrupo = form->template control<host::TBtnPesquisa>("btpGrupo");
        edtNmGrupo = form->template control<QLineEdit>("edtNmGrupo");
        grbFilial = form->template control<QGroupBox>("grbFilial");
        rbtTodosFili = form->template control<QRadioButton>("rbtTodosFili");
        rbtListaFili = form->template control<QRadioButton>("rbtListaFili");
        btnFilial = form->template control<host::TButtonFlat>("btnFilial");
        grbServico = form->template control<QGroupBox>("grbServico");
        rbtTodosServ = form->template control<QRadioButton>("rbtTodosServ");
        rbtListaServ = form->template control<QRadioButton>("rbtListaServ");
        btnServico = form->template control<host::TButtonFlat>("btnServico");
        const FilterPanelParts parts{medCdGrupo,   btpGrupo,        edtNmGrupo,  rbtTodosFili, rbtListaFili, btnFilial,
                                     rbtTodosServ, rbtListaServ,    btnServico,  groupLabel,   cdsAgrupFili, cdsFilial,
                                     cdsServico,   qryFilial,       qryModuFili, dtsAgrupFili, dtsFilial,    dtsServico,
                                     server,       form->msgPadrao, stListaFili, stListaServ};
        panel_ = std::make_unique<FilterPanel>(screen, parts);
        panel_->prepare();
        bindFilterHandlers(form, parts);
    }

    std::unique_ptr<FilterPanel> panel_;
};

} // namespace filters
