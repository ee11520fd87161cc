#pragma once

#include "platform/dataset/DataPacket.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace host {
class TNetConnection;
}

namespace contracts {

// The screens' calls of "QMV31500.rdmAprovCardMatr", one function per method under its name,
// over the screen's open connection. In-out texts are the caller's variables: they take what the
// server left in them, also when the reply is then refused. Every reply except
// verificaAcessoOper's goes through CheckResultServ, and every payload is checked for the shape
// the method's contract gives it; a refused reply or a payload of another shape raises an error
// that names the method.
class AprovCardMatrClient {
public:
    explicit AprovCardMatrClient(host::TNetConnection &connection) : net_(connection) {}

    bool verificaAcessoOper(const QString &operador);
    // An error text, or the list [packet of CDTIPOCUSTO, cost-type name].
    QVariant getParametros(const QString &filiProc, const QString &idioma);
    ds::DataPacket getGrupoFili();
    ds::DataPacket getFiliaisdoGrupo(const QString &grupo, const QString &operador);
    ds::DataPacket getServico(const QString &grupo, QString &listaFili, const QString &operador);
    ds::DataPacket getMesCardapio(const QString &grupo, QString &listaFili, const QString &operador,
                                  QString &listaServ);
    // [observation packet or an error text, grid packet].
    QVariantList getDados(const QString &grupo, QString &listaFili, QString &listaServ, const QDateTime &mes,
                          const QString &operador);
    bool GetRestricoes(QString &filial, QString &servico, const QDateTime &mes);
    // The contract's judgement of one menu, restriction by restriction, evaluated now.
    struct RestrictionsEvaluation {
        bool restricted = false; // the branch's menus are approved only within its contract
        bool infringes = false;  // the same answer GetRestricoes gives
        ds::DataPacket restrictions;
        // A restricted branch without a single restriction to judge by (it counts as infringing).
        bool contractDataMissing() const { return restricted && restrictions.rowCount() == 0; }
    };
    RestrictionsEvaluation getRestricoesCardapio(const QString &filial, const QString &servico, const QDateTime &mes);
    // The decisions recorded on one menu (packet `history`), oldest first.
    ds::DataPacket getHistoricoCardapio(const QString &filial, const QString &servico, const QDateTime &mes);
    // Null when no grid was sent; read the marked-rows reply with confirmedRows.
    QVariant confirmar(const QString &grupo, QString &listaFili, QString &listaServ, const QDateTime &mes,
                       const QString &operador, const QVariant &observacao, const QVariant &grade,
                       const QString &tipoCusto, QString &flagRestricao);
    // Null when no grid was sent; read the marked-rows reply with cancelledRows.
    QVariant cancelar(const QString &grupo, QString &listaFili, QString &listaServ, const QDateTime &mes,
                      const QString &operador, const QVariant &observacao, const QVariant &grade);

    // confirmar's reply to a grid: the grid's new packet, and "S" when restrictions left some
    // menus unapproved.
    struct Confirmed {
        ds::DataPacket grid;
        QString restricao;
    };
    static Confirmed confirmedRows(const QVariant &payload);
    // cancelar's reply to a grid: the grid's new packet.
    static ds::DataPacket cancelledRows(const QVariant &payload);

private:
    host::TNetConnection &net_;
};

} // namespace contracts
