#pragma once

#include "FilterFields.h"

#include <QString>
#include <Qt>

class QLineEdit;
class QRadioButton;
class QWidget;

namespace ds {
class ClientDataSet;
}
namespace ui {
class DataSource;
}
namespace host {
class TADOIBQuery;
class TBtnPesquisa;
class TButtonFlat;
class TMessages;
} // namespace host
namespace contracts {
class AprovCardMatrClient;
}

namespace filters {

// What the filter panel works on: the screen's controls, data sets, connection, message table
// and selection strings (all owned by the screen, which outlives the panel).
struct FilterPanelParts {
    QLineEdit *medCdGrupo;
    host::TBtnPesquisa *btpGrupo;
    QLineEdit *edtNmGrupo;
    QRadioButton *rbtTodosFili;
    QRadioButton *rbtListaFili;
    host::TButtonFlat *btnFilial;
    QRadioButton *rbtTodosServ;
    QRadioButton *rbtListaServ;
    host::TButtonFlat *btnServico;
    QWidget *lblGrupFili; // the group's label; null on the report screen, which frames it instead

    ds::ClientDataSet &cdsAgrupFili;
    ds::ClientDataSet &cdsFilial;
    ds::ClientDataSet &cdsServico;
    host::TADOIBQuery &qryFilial;
    host::TADOIBQuery &qryModuFili;
    ui::DataSource &dtsAgrupFili;
    ui::DataSource &dtsFilial;
    ui::DataSource &dtsServico;

    contracts::AprovCardMatrClient &server;
    host::TMessages &messages;
    QString &stListaFili;
    QString &stListaServ;
};

// The filter panel of both screens: an optional branch group, the branches ("Todas" or a
// picked list) and the services ("Todos" or a picked list). Its result is the screen's two
// selection strings. The operations carry the names the screens expose them under; each raises
// (a validation with the silent abort after its message) and the screen's handler guard takes it.
class FilterPanel {
public:
    FilterPanel(Screen screen, FilterPanelParts parts);

    // Sets up the data sets, the local queries and the data sources.
    void prepare();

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
    void vd_Servico();
    // The per-branch start-up, part of the screen's creation when the host runs per branch.
    void perBranchStartUp();

private:
    void loadGroups();

    Screen screen_;
    FilterPanelParts p_;
};

// Binds the panel's controls to the screen's handlers of the same names (the screen forwards
// them to its panel); the group edit's exit runs its group validation handler.
template <typename Form> void bindFilterHandlers(Form *form, const FilterPanelParts &parts);

} // namespace filters

#include "FilterPanelBinding.h"
