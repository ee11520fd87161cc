/*
 * Connects the filter controls to the screen's handlers, so that a user's action or a change made
 * by code reaches the form's method of the same name. It uses FilterPanelParts without including
 * its header, which is why FilterPanel.h includes this one at its end.
 */
#pragma once

#include "HandlerGuard.h"
#include "KeyDown.h"
#include "Panel.h"
#include "TBtnPesquisa.h"
#include "TButtonFlat.h"

#include <QLineEdit>
#include <QRadioButton>

namespace filters {

// Form must be a QObject with all the handlers named here, as it serves as the context of the
// connections: they end when the form is destroyed.
template <typename Form> void bindFilterHandlers(Form *form, const FilterPanelParts &parts)
{
    parts.btpGrupo->OnBeforePesq = [form](QObject *sender, bool &proceed) {
        form->btpGrupoBeforePesq(sender, proceed);
    };
    parts.btpGrupo->OnAfterPesq = [form](QObject *sender) { form->btpGrupoAfterPesq(sender); };
    // textChanged also fires for setText, so a code written by the group lookup resets the
    // dependent filters just as typing does.
    QObject::connect(parts.medCdGrupo, &QLineEdit::textChanged, form,
                     [form] { ui::guarded([form] { form->medCdGrupoChange(); }); });
    ui::watchFocus(parts.medCdGrupo, {}, [form] { form->medCdGrupoExit(); });
    // A radio button's click is its becoming checked, by the operator or by code.
    const auto onClick = [form](QRadioButton *button, void (Form::*handler)()) {
        // toggled fires for checking and unchecking alike, so only the first is passed on.
        // Clicking a button that is already checked runs nothing, and its list is kept.
        QObject::connect(button, &QRadioButton::toggled, form, [form, handler](bool checked) {
            if (checked)
                ui::guarded([form, handler] { (form->*handler)(); });
        });
    };
    onClick(parts.rbtTodosFili, &Form::rbtTodosFiliClick);
    onClick(parts.rbtListaFili, &Form::rbtListaFiliClick);
    onClick(parts.rbtTodosServ, &Form::rbtTodosServClick);
    onClick(parts.rbtListaServ, &Form::rbtListaServClick);
    ui::onKeyDown(parts.rbtListaFili,
                  [form](quint16 &key, Qt::KeyboardModifiers s) { form->rbtListaFiliKeyDown(key, s); });
    ui::onKeyDown(parts.rbtListaServ,
                  [form](quint16 &key, Qt::KeyboardModifiers s) { form->rbtListaServKeyDown(key, s); });
    QObject::connect(parts.btnFilial, &QToolButton::clicked, form,
                     [form] { ui::guarded([form] { form->btnFilialClick(); }); });
    QObject::connect(parts.btnServico, &QToolButton::clicked, form,
                     [form] { ui::guarded([form] { form->btnServicoClick(); }); });
}

} // namespace filters
