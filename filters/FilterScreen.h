#pragma once

#include "filters/FilterOptions.h"
#include "host/TADOIBQuery.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"

#include <QString>
#include <Qt>
#include <functional>

class QGroupBox;
class QLineEdit;
class QObject;
class QRadioButton;
class QWidget;

namespace contracts {
class AprovCardMatrClient;
}
namespace host {
class FormBase;
class TBtnPesquisa;
class TButtonFlat;
class TMessages;
} // namespace host

namespace filters {

// The filter panel that both screens carry: an optional branch group, the branches ("Todas" or
// a picked list) and the services ("Todos" or a picked list), with its controls (found in the
// screen's layout by name), data sets, local queries and handlers under their names. Its result
// is the two selection strings. A screen inherits it and calls bindPanel once its layout is
// built; `FilterOptions` holds what tells the two screens apart. Each handler raises (a
// validation with the silent abort after its message) and the handler guard takes it.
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

    // Runs after the operator changed a filter (the group, a branch or service option or list):
    // what the screen loaded with the filters before no longer matches them.
    std::function<void()> OnChange;

    // Selected branches and services: empty while nothing is chosen, "T" for all, otherwise the
    // list dialog's text (or "_" + branch + "_" in per-branch mode).
    QString stListaFili;
    QString stListaServ;

    void btpGrupoBeforePesq(QObject *sender, bool &proceed);
    void btpGrupoAfterPesq(QObject *sender);
    void medCdGrupoChange();
    void medCdGrupoExit() { validaGrupo(); }
    // vd_AgrupFili on the approval screen, validaAgrupamento on the report screen.
    void validaGrupo();
    void rbtTodosFiliClick();
    void rbtListaFiliClick();
    void rbtListaFiliKeyDown(quint16 &key, Qt::KeyboardModifiers shift);
    void btnFilialClick();
    void rbtTodosServClick();
    void rbtListaServClick();
    void rbtListaServKeyDown(quint16 &key, Qt::KeyboardModifiers shift);
    void btnServicoClick();
    void vd_Filial();
    // The approval screen's check of the services; the report checks them in its own validation.
    void vd_Servico();
    // The per-branch start-up, part of the screen's creation when the host runs per branch.
    void perBranchStartUp();

protected:
    // Finds the panel's controls in the form's layout, sets up its data sets, queries and data
    // sources and binds the controls to the handlers above. The form and the client outlive the
    // panel's use of them.
    void bindPanel(host::FormBase &form, const FilterOptions &options, contracts::AprovCardMatrClient &server);

private:
    void bindHandlers();
    void loadGroups();
    // Moves cdsAgrupFili to the group whose code, fitted, equals `fitted`; false when none does.
    bool locateGroup(const QString &fitted);
    // Steps 5.1 to 5.3 of the branch pick: the data source of the branch list dialog.
    void attachBranchList();
    QString msg(const char *key) const;
    void changed();

    FilterOptions options_;
    QWidget *groupLabel_ = nullptr;
    contracts::AprovCardMatrClient *server_ = nullptr;
    host::TMessages *messages_ = nullptr;
};

} // namespace filters
