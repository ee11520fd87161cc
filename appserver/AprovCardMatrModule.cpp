#include "AprovCardMatrModule.h"

#include "AprovCardMatrContract.h"
#include "CodeFitting.h"
#include "ContractRule.h"
#include "DataPacket.h"
#include "FaultPoint.h"
#include "InputQuote.h"
#include "MenuHistory.h"
#include "PacketBuilder.h"
#include "RequestedRows.h"
#include "Selection.h"
#include "Stamps.h"
#include "StatementRun.h"

#include <QSet>

using rpc::MethodError;
using rpc::Session;
using namespace contracts::aprovCardMatr;

namespace appserver {

namespace {

qint64 monthKey(const QVariant &date)
{
    const QDateTime dt = date.toDateTime();
    if (!dt.isValid())
        throw MethodError(QStringLiteral("Mês do cardápio inválido."));
    return storedMonth(dt.date());
}

// Group codes compare fitted to the column's width on both sides: the screens send what the
// operator typed fitted, the table holds codes as they were stored.
bool sameGroup(const QString &stored, const QString &given)
{
    return ds::sameCode(stored, given, 10);
}

void requireOperator(const Session &s, const QVariant &argument)
{
    if (argument.toString() != s.operatorCode)
        throw MethodError(
            QStringLiteral("O operador '%1' não é o operador da sessão.").arg(rpc::quoteInput(argument.toString())));
}

} // namespace

void AprovCardMatrModule::registerIn(rpc::ModuleRegistry &r)
{
    const contracts::ModuleContract &contract = contracts::aprovCardMatr::module();
    const auto add = [&](const char *name,
                         QVariant (AprovCardMatrModule::*method)(const Session &, QVector<QVariant> &)) {
        r.add(contract.method(QLatin1String(name)),
              [this, method](const Session &s, QVector<QVariant> &a) { return (this->*method)(s, a); });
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
    r.add(contract.method(QLatin1String("getHistoricoCardapio")), [this](const Session &s, QVector<QVariant> &a) {
        requireOperatorBranch(s, a[0].toString());
        return menuHistory(db_, a[0].toString(), a[1].toString(), monthKey(a[2]));
    });
}

QVariant AprovCardMatrModule::verificaAcessoOper(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[0]);
    return hasAccess(s);
}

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

QVariant AprovCardMatrModule::getParametros(const Session &, QVector<QVariant> &a)
{
    QSqlQuery q =
        db_.exec(QStringLiteral("SELECT F.CDTIPOCUSTO, T.NMTIPOCUSTO FROM FILIAL F "
                                "LEFT JOIN TIPOCUSTO T ON T.CDTIPOCUSTO = F.CDTIPOCUSTO WHERE F.CDFILIAL = :f"),
                 {{"f", a[0].toString()}});
    if (!q.next())
        return QStringLiteral("Filial %1 não cadastrada.").arg(a[0].toString());
    const QVariant code = q.value(0).toString().isEmpty() ? QVariant() : QVariant(q.value(0).toString());
    return QVariantList{QVariant::fromValue(ds::DataPacket::fromRows(parameterFields(), {{code}})),
                        q.value(1).toString()};
}

QVariant AprovCardMatrModule::getGrupoFili(const Session &, QVector<QVariant> &)
{
    QSqlQuery q = db_.exec(QStringLiteral("SELECT CDGRUPFILI, NMGRUPFILI FROM GRUPOFILIAL ORDER BY CDGRUPFILI"));
    QVector<QVector<QVariant>> rows;
    while (q.next())
        rows.push_back({q.value(0).toString(), q.value(1).toString()});
    return QVariant::fromValue(ds::DataPacket::fromRows(groupFields(), rows));
}

QVariant AprovCardMatrModule::getFiliaisdoGrupo(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[1]);
    QSqlQuery q = db_.exec(QStringLiteral("SELECT F.CDFILIAL, F.NMFILIAL, F.CDGRUPFILI FROM FILIAL F "
                                          "JOIN FILIOPER FO ON FO.CDFILIAL = F.CDFILIAL "
                                          "WHERE FO.CDOPERADOR = :op AND F.CDGRUPFILI IS NOT NULL ORDER BY F.CDFILIAL"),
                           {{"op", s.operatorCode}});
    QVector<QVector<QVariant>> rows;
    while (q.next())
        if (sameGroup(q.value(2).toString(), a[0].toString()))
            rows.push_back({QStringLiteral("N"), q.value(0).toString(), q.value(1).toString()});
    return QVariant::fromValue(ds::DataPacket::fromRows(branchFields(), rows));
}

QVariant AprovCardMatrModule::getServico(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[2]);
    const QString group = a[0].toString().trimmed();
    const Selection branches = parseSelection(a[1].toString(), 4, QStringLiteral("filiais"));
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
        key.append(q.text(0)).append(q.text(2));
        rows.appendText(key.constData(), key.size());
        for (int column : {1, 2, 3}) {
            const QByteArrayView text = q.text(column);
            rows.appendText(text.data(), text.size());
        }
        rows.endRow();
    }
    return QVariant::fromValue(rows.finish());
}

namespace {

MenuFilter menuFilter(const QString &operatorCode, const QString &group, std::optional<qint64> month,
                      const QString &branches, const QString &services)
{
    return {operatorCode, group, month, parseSelection(branches, 4, QStringLiteral("filiais")),
            parseSelection(services, 9, QStringLiteral("serviços"))};
}

MenuFilter menuFilter(const QString &operatorCode, const WriteArguments &w)
{
    return menuFilter(operatorCode, w.group, w.month, w.branches, w.services);
}

} // namespace

QVariant AprovCardMatrModule::getMesCardapio(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[2]);
    QSet<qint64> seen;
    QVector<QVector<QVariant>> rows;
    eachMenu(db_, menuFilter(s.operatorCode, a[0].toString(), {}, a[1].toString(), a[3].toString()),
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

ds::DataPacket AprovCardMatrModule::grid(const MenuFilter &filter) const
{
    ds::PacketBuilder out(gridFields());
    eachMenu(db_, filter, [&](const StatementRun &row) { appendGridRow(out, row); });
    return out.finish();
}

ds::DataPacket
AprovCardMatrModule::gridWriting(const MenuFilter &filter, qsizetype expectedRows,
                                 const std::function<const MenuApproval *(const StatementRun &)> &write) const
{
    ds::PacketBuilder out(gridFields(), int(expectedRows));
    eachMenu(
        db_, filter, [&](const StatementRun &row) { appendGridRow(out, row, write(row)); }, MenuRead::ToWrite);
    return out.finish();
}

QVariant AprovCardMatrModule::observationPacket(qint64 month) const
{
    StatementRun q(db_, QStringLiteral("SELECT DSGERAPROCARDMATR FROM OBSMES WHERE DTMESCARDAPROVMATR = ?"));
    q.bind(0, month);
    ds::PacketBuilder out(observationFields());
    if (q.next()) {
        out.appendDateTime(month);
        const QByteArrayView text = q.text(0);
        out.appendText(text.data(), text.size());
        out.endRow();
    }
    return QVariant::fromValue(out.finish());
}

QVariant AprovCardMatrModule::getDados(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[4]);
    const qint64 month = monthKey(a[3]);
    return QVariantList{observationPacket(month),
                        QVariant::fromValue(grid(menuFilter(s.operatorCode, a[0].toString(), month, a[1].toString(),
                                                            a[2].toString())))};
}

void AprovCardMatrModule::requireOperatorBranch(const Session &s, const QString &branch) const
{
    QSqlQuery q = db_.exec(QStringLiteral("SELECT 1 FROM FILIOPER WHERE CDOPERADOR = :op AND CDFILIAL = :f"),
                           {{"op", s.operatorCode}, {"f", branch}});
    if (!q.next())
        throw MethodError(
            QStringLiteral("A filial '%1' não é uma das filiais do operador %2.").arg(rpc::quoteInput(branch), s.operatorCode));
}

QVariant AprovCardMatrModule::GetRestricoes(const Session &s, QVector<QVariant> &a)
{
    requireOperatorBranch(s, a[0].toString());
    return ContractRule(db_).judge(a[0].toString().toUtf8(), a[1].toString().toUtf8(), monthKey(a[2])).infringes();
}

// What the restrictions screen shows: the same verdict as GetRestricoes, restriction by restriction.
QVariant AprovCardMatrModule::getRestricoesCardapio(const Session &s, QVector<QVariant> &a)
{
    requireOperatorBranch(s, a[0].toString());
    const MenuVerdict verdict =
        ContractRule(db_).judge(a[0].toString().toUtf8(), a[1].toString().toUtf8(), monthKey(a[2]));
    QVector<QVector<QVariant>> rows;
    for (const RestrictionCheck &c : verdict.checks)
        rows.push_back({c.costType, c.costTypeName, c.allowed, c.actual, // no cost: null
                        c.infringed ? QStringLiteral("S") : QStringLiteral("N")});
    return QVariantList{verdict.restricted, verdict.infringes(),
                        QVariant::fromValue(ds::DataPacket::fromRows(restrictionFields(), rows))};
}

void AprovCardMatrModule::saveObservation(const std::optional<QString> &text, qint64 month) const
{
    if (!text)
        return;
    StatementRun remove(db_, QStringLiteral("DELETE FROM OBSMES WHERE DTMESCARDAPROVMATR = ?"));
    remove.bind(0, month);
    remove.exec();
    StatementRun insert(db_, QStringLiteral("INSERT INTO OBSMES (DTMESCARDAPROVMATR, DSGERAPROCARDMATR) VALUES (?, ?)"));
    insert.bind(0, month);
    insert.bind(1, *text);
    insert.exec();
}

namespace {

// Binds a text, Null when empty (as the grid reads it back).
void bindTextOrNull(StatementRun &q, int position, const QString &text)
{
    if (text.isEmpty())
        q.bindNull(position);
    else
        q.bind(position, text);
}

// The part of a statement's condition that keeps a menu whose deadline has not passed: a
// deadline counts by its day, and an empty one has passed.
const char *const WithinDeadline = " AND DTLIMAPROVMATR >= ?";

} // namespace

// A decision stored on a menu, for the history: its key and its row observation as stored, in
// the database's bytes.
struct AprovCardMatrModule::Decision {
    QByteArray branch, service;
    qint64 month;
    QByteArray observation; // empty for none
};

// The key is the request's, shared rather than copied: the menu read matched it byte for byte.
AprovCardMatrModule::Decision AprovCardMatrModule::decision(const GridRowRequest &request, const StatementRun &row)
{
    return {request.branch, request.service, row.integer(Month), row.text(Observation).toByteArray()};
}

namespace {

// Whether the deadline of the menu read has not passed, as WithinDeadline has it.
bool withinDeadline(const StatementRun &row, qint64 today)
{
    return !row.isNull(Deadline) && row.integer(Deadline) >= today;
}

// Whether the head office could approve the menu read: the branch approved it, the head office
// has not, and its deadline has not passed (confirmar's approval has the same conditions).
bool approvable(const StatementRun &row, qint64 today)
{
    return !row.isNull(BranchApproval) && row.isNull(Approval) && withinDeadline(row, today);
}

} // namespace

void AprovCardMatrModule::storeRowObservations(const WriteArguments &w, qint64 today) const
{
    StatementRun store(db_, QStringLiteral("UPDATE CARDAPIO SET DSOBSAPROCARDMATR = ? "
                                           "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ?") +
                                QLatin1String(WithinDeadline));
    for (const GridRowRequest &r : w.rows) {
        if (!r.observation)
            continue;
        bindTextOrNull(store, 0, *r.observation);
        store.bindKept(1, r.branch);
        store.bindKept(2, r.service);
        store.bind(3, w.month);
        store.bind(4, today);
        store.exec();
        store.reset();
    }
}

namespace {

// The history's values bound once a statement, as its first ones: the call's action, operator
// and time. Each row then has its own four: the menu's key and its row observation.
constexpr int SharedHistoryValues = 3, HistoryValuesPerRow = 4;

// An INSERT of `rows` history entries, its values named by number (`mark` and the number: "?1"
// on SQLite, "$1" on PostgreSQL) so that every row names the shared ones.
QString historyInsert(QChar mark, qsizetype rows)
{
    QStringList tuples;
    for (qsizetype r = 0, n = SharedHistoryValues + 1; r < rows; ++r, n += HistoryValuesPerRow)
        tuples << QStringLiteral("(%1%2, %1%3, %1%4, %1%5, %1%6, %1%7, %1%8)")
                      .arg(mark)
                      .arg(n)
                      .arg(n + 1)
                      .arg(n + 2)
                      .arg(1)
                      .arg(2)
                      .arg(3)
                      .arg(n + 3);
    return QStringLiteral("INSERT INTO HISTAPROCARDMATR (CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, CDOPERADOR, "
                          "DTACAO, DSOBSAPROCARDMATR) VALUES ") +
           tuples.join(QStringLiteral(", "));
}

} // namespace

// The history's entries for the decisions just stored: a few hundred rows a statement, the last
// ones one by one (each statement text stays prepared).
void AprovCardMatrModule::recordDecisions(const QVector<Decision> &decided, const QString &action, const Session &s,
                                          qint64 when) const
{
    constexpr qsizetype perStatement = 200;
    static const QString onSqlite[] = {historyInsert(u'?', perStatement), historyInsert(u'?', 1)};
    static const QString onPostgres[] = {historyInsert(u'$', perStatement), historyInsert(u'$', 1)};
    const QString *texts = db_.isPostgres() ? onPostgres : onSqlite;
    const QByteArray actionText = action.toUtf8(), operatorCode = s.operatorCode.toUtf8();
    for (qsizetype from = 0; from < decided.size();) {
        const qsizetype n = decided.size() - from >= perStatement ? perStatement : 1;
        StatementRun insert(db_, texts[n == perStatement ? 0 : 1]);
        insert.bindKept(0, actionText);
        insert.bindKept(1, operatorCode);
        insert.bind(2, when);
        int p = SharedHistoryValues;
        for (qsizetype i = from; i < from + n; ++i) {
            const Decision &d = decided[i];
            insert.bindKept(p++, d.branch);
            insert.bindKept(p++, d.service);
            insert.bind(p++, d.month);
            if (d.observation.isEmpty())
                insert.bindNull(p++);
            else
                insert.bindKept(p++, d.observation);
        }
        insert.exec();
        from += n;
    }
}

void AprovCardMatrModule::requireCostType(const QString &costType) const
{
    if (costType.isEmpty())
        return;
    QSqlQuery q =
        db_.exec(QStringLiteral("SELECT 1 FROM TIPOCUSTO WHERE CDTIPOCUSTO = :tipo"), {{"tipo", costType.trimmed()}});
    if (!q.next())
        throw MethodError(QStringLiteral("Tipo de custo '%1' não cadastrado.").arg(rpc::quoteInput(costType)));
}

QVariant AprovCardMatrModule::confirmar(const Session &s, QVector<QVariant> &a)
{
    const QString method = QStringLiteral("confirmar");
    const WriteArguments w = readWriteArguments(a, method);
    const QString costType = textArgument(a, 7, method);
    const QString flag = textArgument(a, 8, method);
    if (flag != QLatin1String("S") && flag != QLatin1String("N"))
        throw MethodError(QStringLiteral("O indicador de restrição deve ser S ou N, não '%1'.").arg(rpc::quoteInput(flag)));
    requireOperator(s, w.operatorCode);
    requireAccess(s);
    requireCostType(costType);
    const QDateTime now = this->now();
    const qint64 today = storedStamp(now.date());
    RequestedRows requested(w);

    Transaction t(db_);
    saveObservation(w.generalObservation, w.month);
    storeRowObservations(w, today);
    // "S" once a marked menu's contract kept it from an approval it could have had.
    QString outcome = QStringLiteral("N");
    QVariant reply;
    if (w.hasGrid) {
        ContractRule contract(db_);
        // Only a menu the head office may approve (see approvable()): a concurrent approval that
        // came first keeps its stamp. Approvals are stamped to the second; the history keeps the
        // millisecond.
        const MenuApproval approval{
            storedStamp(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())),
            s.operatorCode.toUtf8(), s.operatorName.toUtf8()};
        MenuWrite approve(db_, QStringLiteral("DTAPROCARDMATR = ?, CDOPERAPROCARDMATR = ?, NMOPERADOR = ? "
                                              "WHERE DTAPROCARDFILI IS NOT NULL AND DTAPROCARDMATR IS NULL") +
                                   QLatin1String(WithinDeadline));
        approve.statement().bind(0, *approval.stamp);
        approve.statement().bindKept(1, approval.approverCode);
        approve.statement().bindKept(2, approval.approverName);
        approve.statement().bind(3, today);
        MenuApproval found; // of a marked menu the call did not approve
        QVector<Decision> approved;
        approved.reserve(w.rows.size());
        const ds::DataPacket rows = gridWriting(
            menuFilter(s.operatorCode, w), w.rows.size(), [&](const StatementRun &row) -> const MenuApproval * {
                const RequestedRows::Slot *slot = requested.take(row.text(Branch), row.text(Service));
                if (!slot || !slot->marked)
                    return nullptr;
                if (contract.judge(row.text(Branch), row.text(Service), w.month).infringes()) {
                    if (approvable(row, today))
                        outcome = QStringLiteral("S");
                    return nullptr;
                }
                if (!approve.on(row, approvable(row, today))) {
                    found = approve.storedApproval(row);
                    return &found;
                }
                approved.push_back(decision(w.rows[slot->firstRow], row));
                return &approval;
            });
        requested.requireAllTaken();
        approve.finish([] { faultPoint("confirmar.row"); });
        recordDecisions(approved, QStringLiteral("A"), s, storedStamp(now));
        reply = QVariantList{observationPacket(w.month), QVariant::fromValue(rows), outcome};
    }
    t.commit();
    faultPoint("confirmar.commit");
    a[8] = outcome;
    return reply;
}

QVariant AprovCardMatrModule::cancelar(const Session &s, QVector<QVariant> &a)
{
    const WriteArguments w = readWriteArguments(a, QStringLiteral("cancelar"));
    requireOperator(s, w.operatorCode);
    requireAccess(s);
    const QDateTime now = this->now();
    const qint64 today = storedStamp(now.date());
    RequestedRows requested(w);

    Transaction t(db_);
    saveObservation(w.generalObservation, w.month);
    storeRowObservations(w, today);
    QVariant reply;
    if (w.hasGrid) {
        // A menu whose deadline has passed keeps its approval, and refuses the call below.
        MenuWrite withdraw(db_, QStringLiteral("DTAPROCARDMATR = NULL, CDOPERAPROCARDMATR = NULL, NMOPERADOR = NULL "
                                               "WHERE DTAPROCARDMATR IS NOT NULL") +
                                    QLatin1String(WithinDeadline));
        withdraw.statement().bind(0, today);
        static const MenuApproval none;
        MenuApproval found; // of a marked menu the call did not withdraw
        QVector<Decision> withdrawn;
        withdrawn.reserve(w.rows.size());
        bool expired = false; // a marked menu still approved past its deadline
        const ds::DataPacket rows = gridWriting(
            menuFilter(s.operatorCode, w), w.rows.size(), [&](const StatementRun &row) -> const MenuApproval * {
                const RequestedRows::Slot *slot = requested.take(row.text(Branch), row.text(Service));
                if (!slot || !slot->marked)
                    return nullptr;
                if (withdraw.on(row, !row.isNull(Approval) && withinDeadline(row, today))) {
                    withdrawn.push_back(decision(w.rows[slot->firstRow], row));
                    return &none;
                }
                found = withdraw.storedApproval(row);
                expired = expired || (found.stamp && !withinDeadline(row, today));
                return &found;
            });
        requested.requireAllTaken();
        if (expired)
            throw MethodError(QStringLiteral("DATA_EXPIRADA"));
        withdraw.finish([] {});
        recordDecisions(withdrawn, QStringLiteral("C"), s, storedStamp(now));
        reply = QVariant::fromValue(rows);
    }
    t.commit();
    return reply;
}

} // namespace appserver
