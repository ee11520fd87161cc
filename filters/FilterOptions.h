#pragma once

#include "platform/dataset/FieldDef.h"

#include <QStringList>
#include <QVector>

namespace filters {

// What tells the two screens' filter panels apart; everything else they share.
struct FilterOptions {
    // The wait animation covers the whole group lookup, also when the groups are loaded
    // already; otherwise it covers only the getGrupoFili call.
    bool waitOverGroupLookup = false;
    // The branch pick starts with the wait animation and the focus on rbtListaFili and keeps
    // the animation until the list dialog opens; otherwise the animation covers only the
    // getFiliaisdoGrupo call.
    bool waitOverBranchPick = false;
    // The service pick first puts the focus on rbtListaServ.
    bool focusListaServFirst = false;
    // The group's label, disabled in per-branch mode; empty for a screen without one.
    QString groupLabel;
    // dtsFilial starts attached to qryFilial; otherwise to nothing.
    bool branchQueryAttached = false;
    // The fields of cdsFilial and of the local queries, and qryModuFili's text.
    QVector<ds::FieldDef> cdsFilialFields;
    QVector<ds::FieldDef> qryFilialFields;
    QStringList qryModuFiliSQL;

    static FilterOptions approval();
    static FilterOptions report();
};

} // namespace filters
