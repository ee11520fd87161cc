/*
 * Turns typed calls into positional argument lists for the server module and its replies back into
 * packets, booleans and lists. Each server call goes through the local helper, which finds the
 * method's contract by name and leaves sending and shape checking to checkedCall, so the functions
 * can convert a payload without testing it. Approving and withdrawing take two steps: confirmar or
 * cancelar returns the raw payload, which may be Null, and confirmedRows or cancelledRows then
 * unpacks it when a grid was sent. The object's one piece of state is the borrowed connection,
 * which must outlive it.
 */
#include "clients/AprovCardMatrClient.h"

#include "clients/CheckedCall.h"
#include "contracts/AprovCardMatrContract.h"

using host::NetArg;

namespace contracts {

namespace {

// The name given here picks the contract, so it must match an entry of the module's table, letter
// case included: GetRestricoes begins with a capital, getDados does not.
QVariant call(host::TNetConnection &net, const char *method, const QVector<NetArg> &arguments)
{
    return checkedCall(net, aprovCardMatr::module().method(QLatin1String(method)), arguments);
}

// The payload of a reply to a grid: Null, which stands for no grid, is a fault there.
QVariant gridReply(const char *method, const QVariant &payload)
{
    // A copy, because the contract itself must go on accepting Null for calls made without a grid.
    // Clearing orNull here makes the second check stricter than the one checkedCall has already
    // done.
    MethodContract strict = aprovCardMatr::module().method(QLatin1String(method));
    strict.payload.orNull = false;
    strict.checkPayload(payload);
    return payload;
}

} // namespace

bool AprovCardMatrClient::verificaAcessoOper(const QString &operador)
{
    return call(net_, "verificaAcessoOper", {NetArg::text(operador)}).toBool();
}

QVariant AprovCardMatrClient::getParametros(const QString &filiProc, const QString &idioma)
{
    // Stays a variant because the contract allows two shapes; the caller has to tell the error
    // text from the list before reading it.
    return call(net_, "getParametros", {NetArg::text(filiProc), NetArg::text(idioma)});
}

ds::DataPacket AprovCardMatrClient::getGrupoFili()
{
    return packetOf(call(net_, "getGrupoFili", {}));
}

ds::DataPacket AprovCardMatrClient::getFiliaisdoGrupo(const QString &grupo, const QString &operador)
{
    return packetOf(call(net_, "getFiliaisdoGrupo", {NetArg::text(grupo), NetArg::text(operador)}));
}

ds::DataPacket AprovCardMatrClient::getServico(const QString &grupo, QString &listaFili, const QString &operador)
{
    return packetOf(call(net_, "getServico", {NetArg::text(grupo), NetArg::inOut(listaFili), NetArg::text(operador)}));
}

ds::DataPacket AprovCardMatrClient::getMesCardapio(const QString &grupo, QString &listaFili, const QString &operador,
                                                   QString &listaServ)
{
    // Arguments are matched by position, and here listaServ comes last, whereas getDados takes it
    // third.
    return packetOf(
        call(net_, "getMesCardapio",
             {NetArg::text(grupo), NetArg::inOut(listaFili), NetArg::text(operador), NetArg::inOut(listaServ)}));
}

QVariantList AprovCardMatrClient::getDados(const QString &grupo, QString &listaFili, QString &listaServ,
                                           const QDateTime &mes, const QString &operador)
{
    // Element 0 may be an error text even when the call succeeds, so the list is returned unopened
    // and the caller tests that element before taking it as a packet.
    return call(net_, "getDados",
                {NetArg::text(grupo), NetArg::inOut(listaFili), NetArg::inOut(listaServ), NetArg::date(mes),
                 NetArg::text(operador)})
        .toList();
}

bool AprovCardMatrClient::GetRestricoes(QString &filial, QString &servico, const QDateTime &mes)
{
    // Both codes travel in-out here, so the caller's variables may change; getRestricoesCardapio
    // sends the same two as plain text.
    return call(net_, "GetRestricoes", {NetArg::inOut(filial), NetArg::inOut(servico), NetArg::date(mes)}).toBool();
}

AprovCardMatrClient::RestrictionsEvaluation
AprovCardMatrClient::getRestricoesCardapio(const QString &filial, const QString &servico, const QDateTime &mes)
{
    const QVariantList reply =
        call(net_, "getRestricoesCardapio", {NetArg::text(filial), NetArg::text(servico), NetArg::date(mes)}).toList();
    // Indexing without a size test relies on checkedCall having verified the three-element array
    // of the contract.
    return {reply[0].toBool(), reply[1].toBool(), packetOf(reply[2])};
}

ds::DataPacket AprovCardMatrClient::getHistoricoCardapio(const QString &filial, const QString &servico,
                                                         const QDateTime &mes)
{
    return packetOf(
        call(net_, "getHistoricoCardapio", {NetArg::text(filial), NetArg::text(servico), NetArg::date(mes)}));
}

QVariant AprovCardMatrClient::confirmar(const QString &grupo, QString &listaFili, QString &listaServ,
                                        const QDateTime &mes, const QString &operador, const QVariant &observacao,
                                        const QVariant &grade, const QString &tipoCusto, QString &flagRestricao)
{
    return call(net_, "confirmar",
                {NetArg::text(grupo), NetArg::inOut(listaFili), NetArg::inOut(listaServ), NetArg::date(mes),
                 NetArg::text(operador), NetArg::variant(observacao), NetArg::variant(grade), NetArg::text(tipoCusto),
                 NetArg::inOut(flagRestricao)});
}

QVariant AprovCardMatrClient::cancelar(const QString &grupo, QString &listaFili, QString &listaServ,
                                       const QDateTime &mes, const QString &operador, const QVariant &observacao,
                                       const QVariant &grade)
{
    return call(net_, "cancelar",
                {NetArg::text(grupo), NetArg::inOut(listaFili), NetArg::inOut(listaServ), NetArg::date(mes),
                 NetArg::text(operador), NetArg::variant(observacao), NetArg::variant(grade)});
}

AprovCardMatrClient::Confirmed AprovCardMatrClient::confirmedRows(const QVariant &payload)
{
    // Element 0, the new observation, is not handed on; a caller that needs it reads it from the
    // payload itself. The strict check comes first, since a Null payload would give an empty list
    // and make the indexing below invalid.
    const QVariantList reply = gridReply("confirmar", payload).toList();
    return {packetOf(reply[1]), reply[2].toString()};
}

ds::DataPacket AprovCardMatrClient::cancelledRows(const QVariant &payload)
{
    return packetOf(gridReply("cancelar", payload));
}

} // namespace contracts
