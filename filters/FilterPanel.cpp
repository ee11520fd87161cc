/*
 * Runs the group, branch and service filters of a screen and leaves the outcome in the screen's
 * two selection strings. prepare comes first, since it gives the data sets their fields and
 * attaches the sources. Choices flow downwards: a new group code clears both lists, a change of
 * branches clears the services, and the services are fetched for the group and branches chosen so
 * far. Checking a radio button from code also runs its bound handler, and several methods rely on
 * that. vd_Filial and vd_Servico turn a choice into its final text or raise.
 */
#include "FilterPanel.h"

#include "AprovCardMatrClient.h"
#include "ClientDataSet.h"
#include "Consiste.h"
#include "DataSource.h"
#include "FilterQueries.h"
#include "Pesqlista.h"
#include "Session.h"
#include "ShowAvi.h"
#include "SilentAbort.h"
#include "SystemColors.h"
#include "TADOIBQuery.h"
#include "TBtnPesquisa.h"
#include "TButtonFlat.h"
#include "TMessages.h"
#include "VirtualKey.h"

#include <QLineEdit>
#include <QRadioButton>

namespace filters {

namespace {

// Hides the wait animation when an operation leaves through an exception.
template <typename F> void underWait(F &&work)
{
    // Covers only the exception path: after a normal return the caller hides the animation itself,
    // at the point where it wants it gone.
    try {
        work();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
}

} // namespace

// The parts hold pointers and references, so moving them copies no control or string; a write to
// p_.stListaFili lands in the screen's own string.
FilterPanel::FilterPanel(Screen screen, FilterPanelParts parts) : screen_(screen), p_(std::move(parts)) {}

void FilterPanel::prepare()
{
    p_.cdsAgrupFili.setFieldDefs(agrupFiliFields());
    p_.cdsFilial.setFieldDefs(filialFields(screen_));
    p_.cdsServico.setFieldDefs(servicoFields());
    p_.qryFilial.SQL = qryFilialText();
    p_.qryFilial.Query.setFieldDefs(qryFilialFields(screen_));
    p_.qryModuFili.SQL = qryModuFiliText(screen_);
    p_.qryModuFili.Query.setFieldDefs(qryModuFiliFields());
    p_.dtsAgrupFili.setDataSet(&p_.cdsAgrupFili);
    p_.dtsServico.setDataSet(&p_.cdsServico);
    // Only the starting state: btnFilialClick attaches the source anew at each pick.
    p_.dtsFilial.setDataSet(screen_ == Screen::Approval ? &p_.qryFilial.Query : nullptr);
    p_.btpGrupo->setDataSource(&p_.dtsAgrupFili);
}

// Asks the server on each call. Both callers test Active() first, so a loaded group list is
// reused.
void FilterPanel::loadGroups()
{
    p_.cdsAgrupFili.setData(p_.server.getGrupoFili());
}

void FilterPanel::btpGrupoBeforePesq(QObject *, bool &)
{
    const QString wait = p_.messages.Msg(QStringLiteral("V_Reg_Serv"));
    // The approval screen shows the animation even when the groups are loaded already; the report
    // screen shows it only around the server call.
    if (screen_ == Screen::Approval) {
        ActiveShowAvi(MainForm(), 6, wait);
        underWait([&] {
            if (p_.cdsAgrupFili.Active())
                p_.cdsAgrupFili.First();
            else
                loadGroups();
        });
        DeactiveShowAvi();
        return;
    }
    if (p_.cdsAgrupFili.Active()) {
        p_.cdsAgrupFili.First();
        return;
    }
    ActiveShowAvi(MainForm(), 6, wait);
    underWait([&] { loadGroups(); });
    DeactiveShowAvi();
}

void FilterPanel::btpGrupoAfterPesq(QObject *)
{
    // The code first: writing a different code empties the name, which must come second.
    p_.medCdGrupo->setText(p_.cdsAgrupFili.FieldByName(QStringLiteral("CDGRUPFILI")).AsString());
    p_.edtNmGrupo->setText(p_.cdsAgrupFili.FieldByName(QStringLiteral("NMGRUPFILI")).AsString());
}

// Branches and services picked under the old code do not fit the new one. The lists are cleared
// here as well as in the radio handlers, because checking a button that is already checked emits
// no signal and so runs no handler.
void FilterPanel::medCdGrupoChange()
{
    p_.edtNmGrupo->clear();
    p_.stListaFili.clear();
    p_.stListaServ.clear();
    p_.rbtTodosFili->setChecked(true);
}

void FilterPanel::validaGrupo()
{
    // An empty code is valid and means no group; the branch pick then uses the local queries.
    if (EmptyString(p_.medCdGrupo->text()))
        return;
    const QString fitted = Ajusta(p_.medCdGrupo->text(), 10);
    // Writing a different text runs medCdGrupoChange, which empties the name and both lists; a
    // code that already fits leaves the picks alone.
    if (fitted != p_.medCdGrupo->text())
        p_.medCdGrupo->setText(fitted);
    try {
        if (!p_.cdsAgrupFili.Active())
            loadGroups();
        // With true as its second argument MensErro raises after the message, so the name below is
        // read only from the row that was found.
        if (!p_.cdsAgrupFili.Locate({QStringLiteral("CDGRUPFILI")}, {p_.medCdGrupo->text()}))
            MensErro(p_.messages.Msg(QStringLiteral("GRUPO_N_CAD")), true);
        p_.edtNmGrupo->setText(p_.cdsAgrupFili.FieldByName(QStringLiteral("NMGRUPFILI")).AsString());
    } catch (...) {
        // A failed load of the groups ends here too, not just an unknown code; the focus goes back
        // to the edit and the caller still gets the exception.
        p_.medCdGrupo->setFocus();
        throw;
    }
}

// Leaves the branch text empty rather than "T"; vd_Filial writes the "T" when the selection is
// needed.
void FilterPanel::rbtTodosFiliClick()
{
    p_.btnFilial->setEnabled(false);
    p_.rbtTodosServ->setChecked(true);
    p_.stListaFili.clear();
}

void FilterPanel::rbtListaFiliClick()
{
    p_.btnFilial->setEnabled(true);
    p_.stListaFili.clear();
    // The services depend on the branches, so they fall back to all; if a service list was chosen,
    // this runs rbtTodosServClick, which clears it.
    p_.rbtTodosServ->setChecked(true);
}

void FilterPanel::rbtListaFiliKeyDown(quint16 &key, Qt::KeyboardModifiers)
{
    if (key == ui::vk::F9)
        p_.btnFilial->Click();
}

// Picks the source by case: without a group, the branch in process when ModuFili() holds, else the
// operator's branches; with a group, the server's list for that group and operator. The dialog
// then edits stListaFili in place.
void FilterPanel::btnFilialClick()
{
    const bool approval = screen_ == Screen::Approval;
    const QString wait = p_.messages.Msg(QStringLiteral("V_Reg_Serv"));
    if (approval) {
        ActiveShowAvi(MainForm(), 6, wait);
        p_.rbtListaFili->setFocus();
    }
    underWait([&] {
        p_.dtsFilial.setDataSet(nullptr);
        if (EmptyString(p_.medCdGrupo->text())) {
            if (ModuFili()) {
                p_.qryModuFili.ParamByName(QStringLiteral("P_CDOPERADOR")) = Operador();
                p_.qryModuFili.ParamByName(QStringLiteral("P_CDFILIAL")) = FiliProc();
                p_.dtsFilial.setDataSet(&p_.qryModuFili.Query);
            } else {
                p_.qryFilial.ParamByName(QStringLiteral("P_CDOPERADOR")) = Operador();
                p_.dtsFilial.setDataSet(&p_.qryFilial.Query);
            }
        } else {
            p_.dtsFilial.setDataSet(&p_.cdsFilial);
            if (!approval)
                ActiveShowAvi(MainForm(), 6, wait);
            p_.cdsFilial.setData(p_.server.getFiliaisdoGrupo(p_.medCdGrupo->text(), Operador()));
            if (!approval)
                DeactiveShowAvi();
        }
    });
    // The animation goes before the list dialog opens, as the dialog waits for the operator.
    if (approval)
        DeactiveShowAvi();
    const QString before = p_.stListaFili;
    PesquisaListaMsg(&p_.dtsFilial, QStringLiteral("CDFILIAL"),
                     p_.messages.Msg(QStringLiteral("FILIAL")) + "|" + p_.messages.Msg(QStringLiteral("N_FILI_CAD")),
                     false, p_.stListaFili);
    // Services were picked for the former branches. Going from "_0001_" to "_0001_0003_" clears
    // them; a dialog that leaves the text as it was keeps them.
    if (p_.stListaFili != before)
        p_.stListaServ.clear();
}

void FilterPanel::rbtTodosServClick()
{
    p_.btnServico->setEnabled(false);
    p_.stListaServ.clear();
}

void FilterPanel::rbtListaServClick()
{
    p_.btnServico->setEnabled(true);
    p_.stListaServ.clear();
}

void FilterPanel::rbtListaServKeyDown(quint16 &key, Qt::KeyboardModifiers)
{
    if (key == ui::vk::F9)
        p_.btnServico->Click();
}

void FilterPanel::btnServicoClick()
{
    if (screen_ == Screen::Approval)
        p_.rbtListaServ->setFocus();
    // Must come before the server call, which takes stListaFili: this makes it "T" or a picked
    // list, and raises when a list was asked for but none picked.
    vd_Filial();
    ActiveShowAvi(MainForm(), 6, p_.messages.Msg(QStringLiteral("V_Reg_Serv")));
    underWait([&] { p_.cdsServico.setData(p_.server.getServico(p_.medCdGrupo->text(), p_.stListaFili, Operador())); });
    DeactiveShowAvi();
    PesquisaListaMsg(&p_.dtsServico, QStringLiteral("CDCHAVE"),
                     p_.messages.Msg(QStringLiteral("SERVICO")) + "|" + p_.messages.Msg(QStringLiteral("N_SERV_CAD")),
                     false, p_.stListaServ);
}

// Three outcomes: "T" when all branches are chosen, a picked list left as it is, or a message and
// the silent abort when the list is empty.
void FilterPanel::vd_Filial()
{
    if (p_.rbtTodosFili->isChecked()) {
        p_.stListaFili = QStringLiteral("T");
        return;
    }
    if (!EmptyString(p_.stListaFili))
        return;
    try {
        MensErro(p_.messages.Msg(QStringLiteral("FILIAL_INF")), true);
    } catch (const ds::SilentAbort &) {
        // The focus shows the operator what to complete; rethrowing keeps the caller, such as
        // btnServicoClick, from going on without branches.
        p_.rbtListaFili->setFocus();
        throw;
    }
}

// Works on the services as vd_Filial does on the branches, with the same three outcomes.
void FilterPanel::vd_Servico()
{
    if (p_.rbtTodosServ->isChecked()) {
        p_.stListaServ = QStringLiteral("T");
        return;
    }
    if (!EmptyString(p_.stListaServ))
        return;
    try {
        MensErro(p_.messages.Msg(QStringLiteral("SERV_INF")), true);
    } catch (const ds::SilentAbort &) {
        p_.rbtListaServ->setFocus();
        throw;
    }
}

void FilterPanel::perBranchStartUp()
{
    p_.medCdGrupo->setEnabled(false);
    host::setBackgroundColor(p_.medCdGrupo, host::systemColor(QStringLiteral("clBtnFace")));
    p_.btpGrupo->setEnabled(false);
    p_.rbtTodosFili->setEnabled(false);
    if (p_.lblGrupFili)
        p_.lblGrupFili->setEnabled(false);
    // Must precede the assignment below: checking the button runs rbtListaFiliClick, which clears
    // stListaFili and would wipe the preset. With branch "0001" the text ends as "_0001_".
    p_.rbtListaFili->setChecked(true);
    p_.stListaFili = QStringLiteral("_") + FiliProc() + QStringLiteral("_");
}

} // namespace filters
