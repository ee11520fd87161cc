/*
 * Answers the calls of the menu approval and report screens: the lookups, the grid, the contract
 * verdicts, and the approval and withdrawal of marked menus. registerIn ties each contract name to
 * a handler, which receives the session and the arguments; a refusal leaves as a MethodError with
 * the text for the operator. Lookups run their own SELECT, while menus are read and written
 * through store_. confirmar and cancelar each fill an Action and pass it to decide, which runs the
 * checks, then writes observations, decisions and history in one transaction and builds the reply
 * before committing.
 */
#include "appserver/AprovCardMatrModule.h"

#include "appserver/ContractRule.h"
#include "appserver/FaultPoint.h"
#include "appserver/MenuHistory.h"
#include "appserver/RequestedRows.h"
#include "appserver/Selection.h"
#include "appserver/Stamps.h"
#include "appserver/StatementRun.h"
#include "contracts/AprovCardMatrContract.h"
#include "platform/dataset/CodeFitting.h"
#include "platform/dataset/DataPacket.h"
#include "platform/dataset/PacketBuilder.h"
#include "platform/rpc/InputQuote.h"

#include <QSet>
#include <deque>

using rpc::MethodError;
using rpc::Session;
using namespace contracts::aprovCardMatr;

namespace appserver {

namespace {

// Group codes compare fitted to the column's width on both sides: the screens send what the
// operator typed fitted, the table holds codes as they were stored.
bool sameGroup(const QString &stored, const QString &given)
{
    return ds::sameCode(stored, given, 10);
}

// The argument only has to agree with the session; the queries that follow use the session's code.
// The comparison is exact, so a code that differs just in padding is refused.
void requireOperator(const Session &s, const QString &argument)
{
    if (argument != s.operatorCode)
        throw MethodError(
            QStringLiteral("O operador '%1' não é o operador da sessão.").arg(rpc::quoteInput(argument)));
}

// The month is optional because getMesCardapio has to look across months to list them; getDados
// and the writes always give one.
MenuFilter menuFilter(const QString &operatorCode, const QString &group, std::optional<qint64> month,
                      const QString &branches, const QString &services)
{
    return {operatorCode, group, month, parseSelection(branches, 4, QStringLiteral("filiais")),
            parseSelection(services, 9, QStringLiteral("serviços"))};
}

// A write selects its menus with the same filter getDados uses, so a packet row outside that
// selection is not met while reading and can be refused in decide.
MenuFilter menuFilter(const QString &operatorCode, const WriteArguments &w)
{
    return menuFilter(operatorCode, w.group, w.month, w.branches, w.services);
}

// Whether the deadline of the menu read has not passed, as WithinDeadline has it.
bool withinDeadline(const StatementRun &row, qint64 today)
{
    // The deadline day itself still counts: with the same stamp for deadline and today the menu is
    // within, one day later it is not. A menu with no deadline is never within it.
    return !row.isNull(Deadline) && row.integer(Deadline) >= today;
}

// Whether the head office could approve the menu read: the branch approved it, the head office
// has not, and its deadline has not passed (confirmar's approval has the same conditions).
bool approvable(const StatementRun &row, qint64 today)
{
    return !row.isNull(BranchApproval) && row.isNull(Approval) && withinDeadline(row, today);
}

} // namespace

// db_ is a reference, so the Database must outlive the module; the store is opened once and serves
// all later calls.
AprovCardMatrModule::AprovCardMatrModule(const Database &db) : db_(db), store_(MenuStore::open(db)) {}

AprovCardMatrModule::~AprovCardMatrModule() = default;

// The handlers capture this, so the module must stay alive and at the same address for as long as
// the registry may call it.
void AprovCardMatrModule::registerIn(rpc::ModuleRegistry &r)
{
    const contracts::ModuleContract &contract = contracts::aprovCardMatr::module();
    const auto add = [&](const char *name, QVariant (AprovCardMatrModule::*method)(const Session &, Args &)) {
        r.add(contract.method(QLatin1String(name)),
              [this, method](const Session &s, Args &a) { return (this->*method)(s, a); });
    };
    add("verificaAcessoOper", &AprovCardMatrModule::verificaAcessoOper);
    add("getParametros", &AprovCardMatrModule::getParametros);
    add("getGrupoFili", &AprovCardMatrModule::getGrupoFili);
    add("getFiliaisdoGrupo", &AprovCardMatrModule::getFiliaisdoGrupo);
    add("getServico", &AprovCardMatrModule::getServico);
    add("getMesCardapio", &AprovCardMatrModule::getMesCardapio);
    add("getDados", &AprovCardMatrModule::getDados);
    add("GetRestricoes", &AprovCardMatrModule::GetRestricoes);
    add("getRestricoesCardapio", &AprovCardMatrModule::getRestricoesCardapio);
    add("confirmar", &AprovCardMatrModule::confirmar);
    add("cancelar", &AprovCardMatrModule::cancelar);
    // There is no member for this one: once the branch is known to be the operator's, menuHistory
    // does the whole reading.
    r.add(contract.method(QLatin1String("getHistoricoCardapio")), [this](const Session &s, Args &a) {
        const QString branch = a.text(u"filial");
        requireOperatorBranch(s, branch);
        return menuHistory(db_, branch, a.text(u"servico"), monthOf(a.date(u"mes")));
    });
}

QVariant AprovCardMatrModule::verificaAcessoOper(const Session &s, Args &a)
{
    requireOperator(s, a.text(u"operador"));
    return hasAccess(s);
}

// Only exactly "S" gives access, and an operator without a row has none. The table is read again
// on each call, so a change of permission takes effect at the next call without a new session.
bool AprovCardMatrModule::hasAccess(const Session &s) const
{
    StatementRun q(db_, QStringLiteral("SELECT IDACESSOAPROV FROM OPERADOR WHERE CDOPERADOR = ?"));
    q.bind(0, s.operatorCode);
    return q.next() && q.text(0) == "S";
}

void AprovCardMatrModule::requireAccess(const Session &s) const
{
    if (!hasAccess(s))
        throw MethodError(
            QStringLiteral("O operador %1 não tem permissão para aprovar ou cancelar cardápios.").arg(s.operatorCode));
}

// The reply has two shapes: a plain text when the branch is not registered, otherwise a list of a
// one-row packet and the cost type's name. The LEFT JOIN keeps a branch that has no cost type from
// looking unregistered.
QVariant AprovCardMatrModule::getParametros(const Session &, Args &a)
{
    const QString branch = a.text(u"filiProc");
    StatementRun q(db_, QStringLiteral("SELECT F.CDTIPOCUSTO, T.NMTIPOCUSTO FROM FILIAL F "
                                       "LEFT JOIN TIPOCUSTO T ON T.CDTIPOCUSTO = F.CDTIPOCUSTO WHERE F.CDFILIAL = ?"));
    q.bind(0, branch);
    if (!q.next())
        return QStringLiteral("Filial %1 não cadastrada.").arg(rpc::quoteInput(branch));
    const QString code = q.string(0);
    // An empty code is sent as null, so the packet does not carry a blank text as if it were a
    // code.
    return QVariantList{
        QVariant::fromValue(ds::DataPacket::fromRows(parameterFields(), {{code.isEmpty() ? QVariant() : code}})),
        q.string(1)};
}

QVariant AprovCardMatrModule::getGrupoFili(const Session &, Args &)
{
    StatementRun q(db_, QStringLiteral("SELECT CDGRUPFILI, NMGRUPFILI FROM GRUPOFILIAL ORDER BY CDGRUPFILI"));
    QVector<QVector<QVariant>> rows;
    while (q.next())
        rows.push_back({q.string(0), q.string(1)});
    return QVariant::fromValue(ds::DataPacket::fromRows(groupFields(), rows));
}

// The group is compared here rather than in the SQL because both codes must first be fitted to the
// same width, which sameGroup does.
QVariant AprovCardMatrModule::getFiliaisdoGrupo(const Session &s, Args &a)
{
    requireOperator(s, a.text(u"operador"));
    const QString group = a.text(u"grupo");
    StatementRun q(db_, QStringLiteral("SELECT F.CDFILIAL, F.NMFILIAL, F.CDGRUPFILI FROM FILIAL F "
                                       "JOIN FILIOPER FO ON FO.CDFILIAL = F.CDFILIAL "
                                       "WHERE FO.CDOPERADOR = ? AND F.CDGRUPFILI IS NOT NULL ORDER BY F.CDFILIAL"));
    q.bind(0, s.operatorCode);
    QVector<QVector<QVariant>> rows;
    while (q.next())
        if (sameGroup(q.string(2), group))
            rows.push_back({QStringLiteral("N"), q.string(0), q.string(1)});
    return QVariant::fromValue(ds::DataPacket::fromRows(branchFields(), rows));
}

// The query brings all services of the operator's branches, and the branch selection and the group
// are applied row by row. An empty group means no filter here, whereas getFiliaisdoGrupo compares
// whatever group it is given.
QVariant AprovCardMatrModule::getServico(const Session &s, Args &a)
{
    requireOperator(s, a.text(u"operador"));
    const QString group = a.text(u"grupo").trimmed();
    const Selection branches = parseSelection(a.text(u"listaFili"), 4, QStringLiteral("filiais"));
    StatementRun q(db_, QStringLiteral("SELECT F.CDFILIAL, F.NMFILIAL, S.CDSERVFILI, S.NMSERVICO, F.CDGRUPFILI "
                                       "FROM SERVFILI S JOIN FILIAL F ON F.CDFILIAL = S.CDFILIAL "
                                       "JOIN FILIOPER FO ON FO.CDFILIAL = F.CDFILIAL AND FO.CDOPERADOR = ? "
                                       "ORDER BY F.CDFILIAL, S.CDSERVFILI"));
    q.bind(0, s.operatorCode);
    ds::PacketBuilder rows(serviceFields());
    QByteArray key; // branch and service, its buffer kept from one row to the next
    while (q.next()) {
        if (!branches.all && !branches.contains(q.string(0)))
            continue;
        if (!group.isEmpty() && !sameGroup(q.string(4), group))
            continue;
        rows.appendText("N", 1);
        key.clear();
        // Branch "0001" and service "00002" make the key "000100002". The branch code is sent only
        // as part of this key, not as a column of its own.
        key.append(q.text(0)).append(q.text(2));
        rows.appendText(key.constData(), key.size());
        // The values must be appended in the order serviceFields() declares them: the "N", the
        // key, then branch name, service code and service name.
        for (int column : {1, 2, 3}) {
            const QByteArrayView text = q.text(column);
            rows.appendText(text.data(), text.size());
        }
        rows.endRow();
    }
    return QVariant::fromValue(rows.finish());
}

QVariant AprovCardMatrModule::getMesCardapio(const Session &s, Args &a)
{
    requireOperator(s, a.text(u"operador"));
    QSet<qint64> seen;
    QVector<QVector<QVariant>> rows;
    // The empty month leaves the filter open to every month. Many menus share one, so three menus
    // over two months give two rows, in the order the months are first met.
    store_->eachMenu(menuFilter(s.operatorCode, a.text(u"grupo"), {}, a.text(u"listaFili"), a.text(u"listaServ")),
                     [&](const StatementRun &row) {
                         const qint64 month = row.integer(Month);
                         if (seen.contains(month))
                             return;
                         seen.insert(month);
                         const QDateTime first = wallClock(month);
                         rows.push_back({first.date().toString(QStringLiteral("MM/yyyy")), first});
                     });
    return QVariant::fromValue(ds::DataPacket::fromRows(monthFields(), rows));
}

QVariant AprovCardMatrModule::getDados(const Session &s, Args &a)
{
    requireOperator(s, a.text(u"operador"));
    const qint64 month = monthOf(a.date(u"mes"));
    // The observation depends on the month alone; the grid also depends on the operator, the group
    // and the two selections.
    return QVariantList{QVariant::fromValue(store_->observation(month)),
                        QVariant::fromValue(store_->grid(menuFilter(s.operatorCode, a.text(u"grupo"), month,
                                                                    a.text(u"listaFili"), a.text(u"listaServ"))))};
}

// Only FILIOPER is consulted, so a branch that does not exist and one that belongs to other
// operators get the same refusal.
void AprovCardMatrModule::requireOperatorBranch(const Session &s, const QString &branch) const
{
    StatementRun q(db_, QStringLiteral("SELECT 1 FROM FILIOPER WHERE CDOPERADOR = ? AND CDFILIAL = ?"));
    q.bind(0, s.operatorCode);
    q.bind(1, branch);
    if (!q.next())
        throw MethodError(QStringLiteral("A filial '%1' não é uma das filiais do operador %2.")
                              .arg(rpc::quoteInput(branch), s.operatorCode));
}

QVariant AprovCardMatrModule::GetRestricoes(const Session &s, Args &a)
{
    const QString branch = a.text(u"filial");
    // judge receives no operator, so this check must come before it.
    requireOperatorBranch(s, branch);
    return ContractRule(db_)
        .judge(branch.toUtf8(), a.text(u"servico").toUtf8(), monthOf(a.date(u"mes")))
        .infringes();
}

// What the restrictions screen shows: the same verdict as GetRestricoes, restriction by restriction.
QVariant AprovCardMatrModule::getRestricoesCardapio(const Session &s, Args &a)
{
    const QString branch = a.text(u"filial");
    requireOperatorBranch(s, branch);
    const MenuVerdict verdict =
        ContractRule(db_).judge(branch.toUtf8(), a.text(u"servico").toUtf8(), monthOf(a.date(u"mes")));
    QVector<QVector<QVariant>> rows;
    for (const RestrictionCheck &c : verdict.checks)
        rows.push_back({c.costType, c.costTypeName, c.allowed, c.actual, // no cost: null
                        c.infringed ? QStringLiteral("S") : QStringLiteral("N")});
    return QVariantList{verdict.restricted, verdict.infringes(),
                        QVariant::fromValue(ds::DataPacket::fromRows(restrictionFields(), rows))};
}

void AprovCardMatrModule::requireCostType(const QString &costType) const
{
    // The cost type is optional: an empty one passes without a query.
    if (costType.isEmpty())
        return;
    StatementRun q(db_, QStringLiteral("SELECT 1 FROM TIPOCUSTO WHERE CDTIPOCUSTO = ?"));
    q.bind(0, costType.trimmed());
    if (!q.next())
        throw MethodError(QStringLiteral("Tipo de custo '%1' não cadastrado.").arg(rpc::quoteInput(costType)));
}

// The policy of a decision on the marked menus: what tells confirmar from cancelar.
struct AprovCardMatrModule::Action {
    // This is a view, so it must refer to bytes that outlive the call, as the literals "A" and "C"
    // do.
    QByteArrayView history; // the action as the history records it
    // The action's own checks, after the operator's access and before anything is written.
    std::function<void()> require;
    // The change asked of the marked menus, at the call's time.
    std::function<MenuChange(const QDateTime &now, qint64 today)> change;
    // Whether the change's condition holds for a marked menu as read (a plain function: it runs
    // on every marked menu).
    bool (*due)(const StatementRun &, qint64 today) = nullptr;
    // A marked menu the rules keep from the change, shown as read (may be empty: none).
    std::function<bool(const StatementRun &, qint64 today)> withheld;
    // Whether a marked menu left approved past its deadline refuses the call (DATA_EXPIRADA).
    bool refusePastDeadline = false;
    // Run after each menu the change changed (the test build's fault points).
    std::function<void()> afterEachWrite = [] {};
    // Runs inside the transaction and only when a grid was sent; if it throws, the writes are
    // undone.
    std::function<QVariant(const ds::DataPacket &grid)> reply;
};

QVariant AprovCardMatrModule::decide(const Session &s, const WriteArguments &w, const Action &action)
{
    requireOperator(s, w.operatorCode);
    requireAccess(s);
    if (action.require)
        action.require();
    // The clock is read once, so approval stamps, deadline checks and history agree. A call that
    // starts just before midnight is judged by that day even if it ends after it.
    const QDateTime now = this->now();
    const qint64 today = storedStamp(now.date());
    RequestedRows requested(w);

    Transaction t(db_);
    // Both kinds of observation are saved even when no grid was sent. They go in before
    // writeMarked reads the menus, so the history copies the observation as it stands after this
    // call's own changes.
    store_->saveObservation(w.generalObservation, w.month);
    store_->storeRowObservations(w.rows, w.month, today);
    QVariant reply;
    if (w.grid) {
        QVector<MenuDecision> decided;
        decided.reserve(w.rows.size());
        std::deque<const RequestedRows::Slot *> toLearn; // of the menus toWrite named, not yet written
        bool pastDeadline = false;                       // a marked menu left approved past its deadline
        const MarkedMenus marked{
            [&](const StatementRun &row) -> std::optional<bool> {
                // Unmarked rows are taken too, since requireAllTaken must find that each row sent
                // matched a menu read. The withheld test comes last, so the contract is consulted
                // for marked menus only.
                const RequestedRows::Slot *slot = requested.take(row.text(Branch), row.text(Service));
                if (!slot || !slot->marked || (action.withheld && action.withheld(row, today)))
                    return std::nullopt;
                toLearn.push_back(slot);
                // False is not the same as nullopt: nullopt drops the menu from the write, while
                // false still names it, so the next callback hears of it and can notice a passed
                // deadline.
                return action.due(row, today);
            },
            [&](const StatementRun &row, bool changed, const MenuApproval &kept) {
                // The queue relies on writeMarked reporting each menu named above exactly once and
                // in the same order; otherwise a decision would be recorded under another menu's
                // key.
                const RequestedRows::Slot *slot = toLearn.front();
                toLearn.pop_front();
                // The key is the request's, shared rather than copied: the menu read matched it
                // byte for byte.
                if (changed)
                    decided.push_back({w.rows[slot->firstRow].branch, w.rows[slot->firstRow].service,
                                       row.integer(Month), row.text(Observation).toByteArray()});
                else
                    pastDeadline = pastDeadline || (kept.stamp && !withinDeadline(row, today));
            },
            [&] {
                // Leftover rows can be known only after the whole selection was read. They are
                // checked before the deadline, so a row outside the selection is the refusal
                // reported when both apply.
                requested.requireAllTaken();
                if (pastDeadline && action.refusePastDeadline)
                    throw MethodError(QStringLiteral("DATA_EXPIRADA"));
            },
            action.afterEachWrite};
        const ds::DataPacket grid =
            store_->writeMarked(menuFilter(s.operatorCode, w), w.rows.size(), action.change(now, today), marked);
        // Only menus that really changed get an entry; those that were marked but not due are not
        // in the list.
        store_->appendHistory(decided, action.history, s.operatorCode.toUtf8(), storedStamp(now));
        reply = action.reply(grid);
    }
    // The reply is built by now, so a failure in any earlier step still leaves nothing written.
    t.commit();
    return reply;
}

// The lambdas capture locals of this method by reference, which holds because decide is done with
// them before it returns; the Action must not be kept beyond the call.
QVariant AprovCardMatrModule::confirmar(const Session &s, Args &a)
{
    const WriteArguments w = readWriteArguments(a);
    const QString costType = a.text(u"tipoCusto");
    const QString flag = a.text(u"flagRestricao");
    if (flag != QLatin1String("S") && flag != QLatin1String("N"))
        throw MethodError(QStringLiteral("O indicador de restrição deve ser S ou N, não '%1'.").arg(rpc::quoteInput(flag)));
    // "S" once a marked menu's contract kept it from an approval it could have had.
    QString outcome = QStringLiteral("N");
    std::optional<ContractRule> contract; // read once a marked menu needs it, inside the transaction
    Action approve;
    approve.history = "A";
    approve.require = [&] { requireCostType(costType); };
    // Only a menu the head office may approve (see approvable()): a concurrent approval that came
    // first keeps its stamp. Approvals are stamped to the second; the history keeps the
    // millisecond.
    approve.change = [&](const QDateTime &now, qint64 today) {
        // A call at 14:05:09.750 stamps the approval 14:05:09.
        const MenuApproval approval{
            storedStamp(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())),
            s.operatorCode.toUtf8(), s.operatorName.toUtf8()};
        // WithinDeadline is appended last, so its placeholder comes fourth, after the three of the
        // SET list; the binds below must keep that order.
        return MenuChange{QStringLiteral("DTAPROCARDMATR = ?, CDOPERAPROCARDMATR = ?, NMOPERADOR = ? "
                                         "WHERE DTAPROCARDFILI IS NOT NULL AND DTAPROCARDMATR IS NULL") +
                              QLatin1String(WithinDeadline),
                          [approval, today](StatementRun &q) {
                              // The approval is captured by copy because the change outlives this
                              // lambda's local, and the two texts are bound as views into that
                              // copy.
                              q.bind(0, *approval.stamp);
                              q.bind(1, QByteArrayView(approval.approverCode));
                              q.bind(2, QByteArrayView(approval.approverName));
                              q.bind(3, today);
                          },
                          approval};
    };
    approve.due = approvable;
    approve.withheld = [&](const StatementRun &row, qint64 today) {
        if (!contract)
            contract.emplace(db_);
        if (!contract->judge(row.text(Branch), row.text(Service), w.month).infringes())
            return false;
        // A marked menu that infringes its contract but is already approved, or is past its
        // deadline, is withheld too, yet leaves the flag at "N": the contract was not what stopped
        // it.
        if (approvable(row, today))
            outcome = QStringLiteral("S");
        return true;
    };
    approve.afterEachWrite = [] { faultPoint("confirmar.row"); };
    approve.reply = [&](const ds::DataPacket &grid) -> QVariant {
        return QVariantList{QVariant::fromValue(store_->observation(w.month)), QVariant::fromValue(grid), outcome};
    };
    const QVariant reply = decide(s, w, approve);
    // Reached with the transaction already committed, unlike the point in afterEachWrite, which is
    // inside it.
    faultPoint("confirmar.commit");
    // The argument carries the result back. It is set after decide returns, so a refused call
    // leaves it as sent, and a call without a grid gets "N".
    a.setText(u"flagRestricao", outcome);
    return reply;
}

// Sets neither require nor withheld, which decide skips when empty: a withdrawal does not consult
// the contract, and its condition does not ask who approved the menu.
QVariant AprovCardMatrModule::cancelar(const Session &s, Args &a)
{
    const WriteArguments w = readWriteArguments(a);
    Action withdraw;
    withdraw.history = "C";
    // A menu whose deadline has passed keeps its approval, and refuses the call.
    withdraw.change = [](const QDateTime &, qint64 today) {
        // The empty MenuApproval is the state a withdrawn menu is left in; the only placeholder is
        // the deadline's.
        return MenuChange{QStringLiteral("DTAPROCARDMATR = NULL, CDOPERAPROCARDMATR = NULL, NMOPERADOR = NULL "
                                         "WHERE DTAPROCARDMATR IS NOT NULL") +
                              QLatin1String(WithinDeadline),
                          [today](StatementRun &q) { q.bind(0, today); }, MenuApproval{}};
    };
    withdraw.due = [](const StatementRun &row, qint64 today) {
        return !row.isNull(Approval) && withinDeadline(row, today);
    };
    // For an approved menu whose deadline was yesterday, due is false, the kept stamp is set and
    // the deadline test fails, so DATA_EXPIRADA undoes the whole call, other withdrawals included.
    // A marked menu with no approval is merely passed over.
    withdraw.refusePastDeadline = true;
    // The reply is the bare grid, where confirmar sends a list.
    withdraw.reply = [](const ds::DataPacket &grid) { return QVariant::fromValue(grid); };
    return decide(s, w, withdraw);
}

} // namespace appserver
