#pragma once

#include "appserver/Database.h"
#include "appserver/MenuStore.h"
#include "appserver/WriteArguments.h"
#include "platform/rpc/ServerModules.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace appserver {

// The module "QMV31500.rdmAprovCardMatr": everything the approval and report screens read, and
// the head office's approvals and withdrawals. It holds the rules; the menus are read and
// written through the menu store of the database.
//
// Trust: an operator argument must be the session's operator; confirmar and cancelar need the
// operator's access to approve, read and check every argument before they write, and touch only
// the menus getDados would show the operator for the selection and month sent (a packet row
// outside them, found as the reply's grid is read, refuses the call and undoes its writes); a
// branch asked about must be one of the operator's; approval
// stamps carry the server's clock and the session's operator, whatever the packets say. Each
// write runs in one transaction, with its entries in the history of decisions: a failing call
// leaves the database as it was.
class AprovCardMatrModule {
public:
    explicit AprovCardMatrModule(const Database &db);
    ~AprovCardMatrModule();
    void registerIn(rpc::ModuleRegistry &registry);

    // The clock that stamps approvals and judges deadlines (tests set it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    using Args = rpc::MethodArguments;
    QVariant verificaAcessoOper(const rpc::Session &s, Args &a);
    QVariant getParametros(const rpc::Session &s, Args &a);
    QVariant getGrupoFili(const rpc::Session &s, Args &a);
    QVariant getFiliaisdoGrupo(const rpc::Session &s, Args &a);
    QVariant getServico(const rpc::Session &s, Args &a);
    QVariant getMesCardapio(const rpc::Session &s, Args &a);
    QVariant getDados(const rpc::Session &s, Args &a);
    QVariant GetRestricoes(const rpc::Session &s, Args &a);
    QVariant getRestricoesCardapio(const rpc::Session &s, Args &a);
    QVariant confirmar(const rpc::Session &s, Args &a);
    QVariant cancelar(const rpc::Session &s, Args &a);

    // Refuses a branch that is not one of the session operator's.
    void requireOperatorBranch(const rpc::Session &s, const QString &branch) const;
    void requireCostType(const QString &costType) const;
    bool hasAccess(const rpc::Session &s) const;
    void requireAccess(const rpc::Session &s) const;

    struct Action;
    // What confirmar and cancelar share: the checks, the observations, the decision on every
    // marked menu by the action's policy and its history, in one transaction; the reply the
    // action builds from the grid the write left (Null when no grid was sent).
    QVariant decide(const rpc::Session &s, const WriteArguments &w, const Action &action);

    const Database &db_;
    std::unique_ptr<MenuStore> store_;
};

} // namespace appserver
