/*
 * Carries the filter panel's state and behaviour for the screen that inherits it. bindPanel finds
 * the controls, prepares the data sets and binds the handlers; from then on each user action runs
 * a handler that updates the controls and the two selection strings and reports through OnChange.
 * A new group resets branches and services, and new branches reset the services. Radio handlers
 * run also when code checks a button, so one action can pass through several of them. The
 * differences between the screens come from the options alone.
 */
#include "filters/FilterScreen.h"

#include "clients/AprovCardMatrClient.h"
#include "contracts/SelectionList.h"
#include "filters/FilterFields.h"
#include "filters/FilterQueries.h"
#include "host/Consiste.h"
#include "host/FormBase.h"
#include "host/Pesqlista.h"
#include "host/Session.h"
#include "host/ShowAvi.h"
#include "host/SystemColors.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "host/TMessages.h"
#include "platform/dataset/SilentAbort.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/KeyDown.h"
#include "platform/ui/Panel.h"
#include "platform/ui/VirtualKey.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>

namespace filters {

namespace {

// Shows the wait animation under `caption` until the returned guard goes, also through an
// exception.
auto waitShown(const QString &caption)
{
    ActiveShowAvi(MainForm(), 6, caption);
    // The caller must keep the result in a named variable: a discarded guard is destroyed at once
    // and would hide the animation before the work starts.
    return qScopeGuard([] { DeactiveShowAvi(); });
}

} // namespace

// Must run before any other method, since the control, server and message pointers are null until
// then. The options are copied, while the client and the form's message table are kept by address.
void FilterScreen::bindPanel(host::FormBase &form, const FilterOptions &options, contracts::AprovCardMatrClient &server)
{
    options_ = options;
    server_ = &server;
    messages_ = &form.msgPadrao;
    medCdGrupo = form.control<QLineEdit>("medCdGrupo");
    btpGrupo = form.control<host::TBtnPesquisa>("btpGrupo");
    edtNmGrupo = form.control<QLineEdit>("edtNmGrupo");
    grbFilial = form.control<QGroupBox>("grbFilial");
    rbtTodosFili = form.control<QRadioButton>("rbtTodosFili");
    rbtListaFili = form.control<QRadioButton>("rbtListaFili");
    btnFilial = form.control<host::TButtonFlat>("btnFilial");
    grbServico = form.control<QGroupBox>("grbServico");
    rbtTodosServ = form.control<QRadioButton>("rbtTodosServ");
    rbtListaServ = form.control<QRadioButton>("rbtListaServ");
    btnServico = form.control<host::TButtonFlat>("btnServico");
    // An empty name means the screen has no such label; groupLabel_ then stays null and
    // perBranchStartUp skips it.
    if (!options_.groupLabel.isEmpty())
        groupLabel_ = form.control<QWidget>(options_.groupLabel);

    cdsAgrupFili.setFieldDefs(agrupFiliFields());
    cdsFilial.setFieldDefs(options_.cdsFilialFields);
    cdsServico.setFieldDefs(servicoFields());
    qryFilial.SQL = qryFilialText();
    qryFilial.Query.setFieldDefs(options_.qryFilialFields);
    qryModuFili.SQL = options_.qryModuFiliSQL;
    // Both screens use these columns for qryModuFili; the options vary only the columns of
    // qryFilial.
    qryModuFili.Query.setFieldDefs(branchQueryFields());
    dtsAgrupFili.setDataSet(&cdsAgrupFili);
    dtsServico.setDataSet(&cdsServico);
    dtsFilial.setDataSet(options_.branchQueryAttached ? &qryFilial.Query : nullptr);
    btpGrupo->setDataSource(&dtsAgrupFili);
    // Last, so that no handler can run before the pointers and data sets it works with are ready.
    bindHandlers();
}

void FilterScreen::bindHandlers()
{
    btpGrupo->OnBeforePesq = [this](QObject *sender, bool &proceed) { btpGrupoBeforePesq(sender, proceed); };
    btpGrupo->OnAfterPesq = [this](QObject *sender) { btpGrupoAfterPesq(sender); };
    // This class is not a QObject, so the control itself is the context of the connection, which
    // ends when the control is destroyed.
    QObject::connect(medCdGrupo, &QLineEdit::textChanged, medCdGrupo,
                     [this] { ui::guarded([this] { medCdGrupoChange(); }); });
    ui::watchFocus(medCdGrupo, {}, [this] { medCdGrupoExit(); });
    // A radio button's click is its becoming checked, by the operator or by code.
    const auto onClick = [this](QRadioButton *button, void (FilterScreen::*handler)()) {
        // toggled reports unchecking too, which is filtered out. Clicking a button that is already
        // checked emits nothing, so the list picked under it survives.
        QObject::connect(button, &QRadioButton::toggled, button, [this, handler](bool checked) {
            if (checked)
                ui::guarded([this, handler] { (this->*handler)(); });
        });
    };
    onClick(rbtTodosFili, &FilterScreen::rbtTodosFiliClick);
    onClick(rbtListaFili, &FilterScreen::rbtListaFiliClick);
    onClick(rbtTodosServ, &FilterScreen::rbtTodosServClick);
    onClick(rbtListaServ, &FilterScreen::rbtListaServClick);
    ui::onKeyDown(rbtListaFili, [this](quint16 &key, Qt::KeyboardModifiers s) { rbtListaFiliKeyDown(key, s); });
    ui::onKeyDown(rbtListaServ, [this](quint16 &key, Qt::KeyboardModifiers s) { rbtListaServKeyDown(key, s); });
    QObject::connect(btnFilial, &QToolButton::clicked, btnFilial,
                     [this] { ui::guarded([this] { btnFilialClick(); }); });
    QObject::connect(btnServico, &QToolButton::clicked, btnServico,
                     [this] { ui::guarded([this] { btnServicoClick(); }); });
}

QString FilterScreen::msg(const char *key) const
{
    return messages_->Msg(QLatin1String(key));
}

// One action may get here more than once: a new group code typed while both list options are
// checked calls it from medCdGrupoChange, rbtTodosFiliClick and rbtTodosServClick, three times in
// all. OnChange must bear that, and must not rely on the selection strings, because the handlers
// call it before they clear them.
void FilterScreen::changed()
{
    if (OnChange)
        OnChange();
}

// Fetches the groups on each call; both callers first test whether the data set is active and so
// reuse a loaded list.
void FilterScreen::loadGroups()
{
    cdsAgrupFili.setData(server_->getGrupoFili());
}

void FilterScreen::btpGrupoBeforePesq(QObject *, bool &)
{
    if (options_.waitOverGroupLookup) {
        // The guard lives to the return below, so the animation also covers the move to the first
        // row of a loaded list.
        const auto wait = waitShown(msg("V_Reg_Serv"));
        if (cdsAgrupFili.Active())
            cdsAgrupFili.First();
        else
            loadGroups();
        return;
    }
    if (cdsAgrupFili.Active()) {
        cdsAgrupFili.First();
        return;
    }
    const auto wait = waitShown(msg("V_Reg_Serv"));
    loadGroups();
}

void FilterScreen::btpGrupoAfterPesq(QObject *)
{
    // The code first: writing a different code empties the name, which must come second.
    medCdGrupo->setText(cdsAgrupFili.FieldByName(QStringLiteral("CDGRUPFILI")).AsString());
    edtNmGrupo->setText(cdsAgrupFili.FieldByName(QStringLiteral("NMGRUPFILI")).AsString());
}

// Runs for typing and for setText alike. The lists are cleared here because rbtTodosFiliClick does
// not run when its button is checked already.
void FilterScreen::medCdGrupoChange()
{
    changed();
    edtNmGrupo->clear();
    stListaFili.clear();
    stListaServ.clear();
    rbtTodosFili->setChecked(true);
}

void FilterScreen::validaGrupo()
{
    // No group is a valid choice; attachBranchList then turns to the local queries.
    if (EmptyString(medCdGrupo->text()))
        return;
    const QString fitted = Ajusta(medCdGrupo->text(), 10);
    // A changed text runs medCdGrupoChange and so drops the picked branches and services; a code
    // that already fits changes nothing.
    if (fitted != medCdGrupo->text())
        medCdGrupo->setText(fitted);
    try {
        if (!cdsAgrupFili.Active())
            loadGroups();
        // MensErro raises here, so the name is read only when locateGroup has left the data set on
        // the matching row.
        if (!locateGroup(medCdGrupo->text()))
            MensErro(msg("GRUPO_N_CAD"), true);
        edtNmGrupo->setText(cdsAgrupFili.FieldByName(QStringLiteral("NMGRUPFILI")).AsString());
    } catch (...) {
        // Also reached when loading the groups fails; the exception goes on to the caller after
        // the focus is back on the edit.
        medCdGrupo->setFocus();
        throw;
    }
}

bool FilterScreen::locateGroup(const QString &fitted)
{
    // The list holds the codes as stored; the edit holds the code fitted to the column's width.
    const ds::Field code = cdsAgrupFili.FieldByName(QStringLiteral("CDGRUPFILI"));
    // Compares row by row because both sides must be fitted to the same width. The row found stays
    // current for the caller; without a match the data set is left at its end.
    for (cdsAgrupFili.First(); !cdsAgrupFili.Eof(); cdsAgrupFili.Next())
        if (Ajusta(code.AsString(), 10) == fitted)
            return true;
    return false;
}

void FilterScreen::rbtTodosFiliClick()
{
    changed();
    btnFilial->setEnabled(false);
    // Runs rbtTodosServClick if a service list was chosen, which clears that list and disables its
    // button.
    rbtTodosServ->setChecked(true);
    stListaFili.clear();
}

// Starts with an empty list, so until the operator picks a branch vd_Filial refuses the selection.
void FilterScreen::rbtListaFiliClick()
{
    changed();
    btnFilial->setEnabled(true);
    stListaFili.clear();
    rbtTodosServ->setChecked(true);
}

void FilterScreen::rbtListaFiliKeyDown(quint16 &key, Qt::KeyboardModifiers)
{
    if (key == ui::vk::F9)
        btnFilial->Click();
}

void FilterScreen::attachBranchList()
{
    // Detaches the former list first, so it is not attached while the parameters for the new one
    // are set.
    dtsFilial.setDataSet(nullptr);
    if (EmptyString(medCdGrupo->text())) {
        // With ModuFili() the list holds at most the branch in process, and only if the operator
        // is linked to it; otherwise it holds the operator's branches.
        if (ModuFili()) {
            qryModuFili.ParamByName(QStringLiteral("P_CDOPERADOR")) = Operador();
            qryModuFili.ParamByName(QStringLiteral("P_CDFILIAL")) = FiliProc();
            dtsFilial.setDataSet(&qryModuFili.Query);
        } else {
            qryFilial.ParamByName(QStringLiteral("P_CDOPERADOR")) = Operador();
            dtsFilial.setDataSet(&qryFilial.Query);
        }
        return;
    }
    dtsFilial.setDataSet(&cdsFilial);
    // btnFilialClick shows the animation already in this case; a second guard here would hide it
    // too early.
    if (options_.waitOverBranchPick) {
        cdsFilial.setData(server_->getFiliaisdoGrupo(medCdGrupo->text(), Operador()));
        return;
    }
    const auto wait = waitShown(msg("V_Reg_Serv"));
    cdsFilial.setData(server_->getFiliaisdoGrupo(medCdGrupo->text(), Operador()));
}

void FilterScreen::btnFilialClick()
{
    if (options_.waitOverBranchPick) {
        // The guard ends with this block, so the animation is gone before the list dialog opens
        // below.
        const auto wait = waitShown(msg("V_Reg_Serv"));
        rbtListaFili->setFocus();
        attachBranchList();
    } else {
        attachBranchList();
    }
    const QString before = stListaFili;
    PesquisaListaMsg(&dtsFilial, QStringLiteral("CDFILIAL"), msg("FILIAL") + "|" + msg("N_FILI_CAD"), false,
                     stListaFili);
    // The dialog edits stListaFili in place, so only a comparison shows whether the choice
    // changed. From "_0001_" to "_0003_" the services are dropped and the screen is told; the same
    // text keeps both as they were.
    if (stListaFili != before) {
        stListaServ.clear();
        changed();
    }
}

void FilterScreen::rbtTodosServClick()
{
    changed();
    btnServico->setEnabled(false);
    // The text stays empty until vd_Servico replaces it with "T".
    stListaServ.clear();
}

void FilterScreen::rbtListaServClick()
{
    changed();
    btnServico->setEnabled(true);
    stListaServ.clear();
}

void FilterScreen::rbtListaServKeyDown(quint16 &key, Qt::KeyboardModifiers)
{
    if (key == ui::vk::F9)
        btnServico->Click();
}

void FilterScreen::btnServicoClick()
{
    if (options_.focusListaServFirst)
        rbtListaServ->setFocus();
    // Settles stListaFili before it goes to the server, and raises when a branch list was asked
    // for but none picked, so no services are fetched then.
    vd_Filial();
    {
        // The inner block limits the animation to the server call; the dialog opens after it.
        const auto wait = waitShown(msg("V_Reg_Serv"));
        cdsServico.setData(server_->getServico(medCdGrupo->text(), stListaFili, Operador()));
    }
    const QString before = stListaServ;
    PesquisaListaMsg(&dtsServico, QStringLiteral("CDCHAVE"), msg("SERVICO") + "|" + msg("N_SERV_CAD"), false,
                     stListaServ);
    // Nothing in the panel depends on the services, so only the screen needs to hear of a change.
    if (stListaServ != before)
        changed();
}

void FilterScreen::vd_Filial()
{
    if (rbtTodosFili->isChecked()) {
        // Writes "T" without calling changed(), as it only spells out the choice already made with
        // the radio button.
        stListaFili = QStringLiteral("T");
        return;
    }
    if (!EmptyString(stListaFili))
        return;
    try {
        MensErro(msg("FILIAL_INF"), true);
    } catch (const ds::SilentAbort &) {
        // Puts the operator on the option to complete, then rethrows so that the caller stops as
        // well.
        rbtListaFili->setFocus();
        throw;
    }
}

// Leaves "T" or a picked list in stListaServ, or raises after the message when a list was chosen
// but is empty.
void FilterScreen::vd_Servico()
{
    if (rbtTodosServ->isChecked()) {
        stListaServ = QStringLiteral("T");
        return;
    }
    if (!EmptyString(stListaServ))
        return;
    try {
        MensErro(msg("SERV_INF"), true);
    } catch (const ds::SilentAbort &) {
        rbtListaServ->setFocus();
        throw;
    }
}

void FilterScreen::perBranchStartUp()
{
    medCdGrupo->setEnabled(false);
    host::setBackgroundColor(medCdGrupo, host::systemColor(QStringLiteral("clBtnFace")));
    btpGrupo->setEnabled(false);
    // Keeps the operator from switching to all branches; the list option is checked below in its
    // place.
    rbtTodosFili->setEnabled(false);
    if (groupLabel_)
        groupLabel_->setEnabled(false);
    // Checking the button runs rbtListaFiliClick, which enables btnFilial but clears stListaFili,
    // so the preset has to be written afterwards. Branch "0001" gives "_0001_", a text that
    // vd_Filial accepts as a picked list.
    rbtListaFili->setChecked(true);
    stListaFili = contracts::formatSelection({FiliProc()});
}

} // namespace filters
