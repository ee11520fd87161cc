#pragma once

#include "Database.h"
#include "MenuGrid.h"
#include "ServerModules.h"
#include "WriteArguments.h"

#include <QDateTime>
#include <QSqlQuery>

namespace appserver {

// The module "QMV31500.rdmAprovCardMatr": everything the approval and report screens read, and
// the head office's approvals and withdrawals.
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
    explicit AprovCardMatrModule(const Database &db) : db_(db) {}
    void registerIn(rpc::ModuleRegistry &registry);

    // The clock that stamps approvals and judges deadlines (tests set it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    QVariant verificaAcessoOper(const rpc::Session &s, QVector<QVariant> &a);
    QVariant getParametros(const rpc::Session &s, QVector<QVariant> &a);
    QVariant getGrupoFili(const rpc::Session &s, QVector<QVariant> &a);
    QVariant getFiliaisdoGrupo(const rpc::Session &s, QVector<QVariant> &a);
    QVariant getServico(const rpc::Session &s, QVector<QVariant> &a);
    QVariant getMesCardapio(const rpc::Session &s, QVector<QVariant> &a);
    QVariant getDados(const rpc::Session &s, QVector<QVariant> &a);
    QVariant GetRestricoes(const rpc::Session &s, QVector<QVariant> &a);
    QVariant getRestricoesCardapio(const rpc::Session &s, QVector<QVariant> &a);
    QVariant confirmar(const rpc::Session &s, QVector<QVariant> &a);
    QVariant cancelar(const rpc::Session &s, QVector<QVariant> &a);

    // The grid of the operator's menus the filter keeps.
    ds::DataPacket grid(const MenuFilter &filter) const;
    // The same grid read to write (see MenuRead): `write` sees every row before it goes in, and
    // answers the approval the menu shows once its MenuWrite is finished, or null for the one read. `expectedRows` sizes
    // the packet's columns once: the rows the write request names.
    ds::DataPacket gridWriting(const MenuFilter &filter, qsizetype expectedRows,
                               const std::function<const MenuApproval *(const StatementRun &)> &write) const;
    QVariant observationPacket(qint64 month) const;
    // Refuses a branch that is not one of the session operator's.
    void requireOperatorBranch(const rpc::Session &s, const QString &branch) const;
    void saveObservation(const std::optional<QString> &text, qint64 month) const;
    // Stores the rows' changed observations, of menus whose deadline has not passed.
    void storeRowObservations(const WriteArguments &w, qint64 today) const;
    struct Decision;
    // The decision on the menu a request row names, as the grid reads it.
    static Decision decision(const GridRowRequest &request, const StatementRun &row);
    void recordDecisions(const QVector<Decision> &decided, const QString &action, const rpc::Session &s,
                         qint64 when) const;
    void requireCostType(const QString &costType) const;
    bool hasAccess(const rpc::Session &s) const;
    void requireAccess(const rpc::Session &s) const;

    const Database &db_;
};

} // namespace appserver
