#include "AprovCardMatrModule.h"

#include "AprovCardMatrContract.h"
#include "CodeFitting.h"
#include "ContractRule.h"
#include "DataPacket.h"
#include "FaultPoint.h"
#include "InputQuote.h"
#include "PacketBuilder.h"
#include "Selection.h"
#include "Stamps.h"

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

struct AprovCardMatrModule::MenuRow {
    QVariant deadline;
    QString branch, branchName, service, serviceName;
    QVariant branchApproval;
    QVariant approverCode, approverName;
    QVariant approval;
    QVariant observation;
    qint64 month;
    QString restricted;
};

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
}

QVariant AprovCardMatrModule::verificaAcessoOper(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[0]);
    return hasAccess(s);
}

bool AprovCardMatrModule::hasAccess(const Session &s) const
{
    QSqlQuery q =
        db_.exec(QStringLiteral("SELECT IDACESSOAPROV FROM OPERADOR WHERE CDOPERADOR = :op"), {{"op", s.operatorCode}});
    return q.next() && q.value(0).toString() == QLatin1String("S");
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
    QSqlQuery q = db_.exec(
        QStringLiteral("SELECT F.CDFILIAL, F.NMFILIAL, S.CDSERVFILI, S.NMSERVICO, F.CDGRUPFILI FROM SERVFILI S "
                       "JOIN FILIAL F ON F.CDFILIAL = S.CDFILIAL "
                       "JOIN FILIOPER FO ON FO.CDFILIAL = F.CDFILIAL AND FO.CDOPERADOR = :op "
                       "ORDER BY F.CDFILIAL, S.CDSERVFILI"),
        {{"op", s.operatorCode}});
    QVector<QVector<QVariant>> rows;
    while (q.next()) {
        const QString branch = q.value(0).toString();
        if (!branches.contains(branch) || (!group.isEmpty() && !sameGroup(q.value(4).toString(), group)))
            continue;
        rows.push_back({QStringLiteral("N"), branch + q.value(2).toString(), q.value(1).toString(),
                        q.value(2).toString(), q.value(3).toString()});
    }
    return QVariant::fromValue(ds::DataPacket::fromRows(serviceFields(), rows));
}

QVector<AprovCardMatrModule::MenuRow> AprovCardMatrModule::menus(const QString &operatorCode, const QString &group,
                                                                 std::optional<qint64> month, const QString &branchList,
                                                                 const QString &serviceList) const
{
    const Selection branches = parseSelection(branchList, 4, QStringLiteral("filiais"));
    const Selection services = parseSelection(serviceList, 9, QStringLiteral("serviços"));
    // One text per combination of filters, each kept prepared on the connection.
    QString sql = QStringLiteral(
        "SELECT C.DTLIMAPROVMATR, F.CDFILIAL, F.NMFILIAL, C.CDSERVFILI, S.NMSERVICO, C.DTAPROCARDFILI, "
        "C.CDOPERAPROCARDMATR, "
        "C.NMOPERADOR, C.DTAPROCARDMATR, C.DSOBSAPROCARDMATR, C.DTMESCARD, F.IDRESTRAPROVCARD, F.CDGRUPFILI "
        "FROM CARDAPIO C "
        "JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
        "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
        "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = ? WHERE 1 = 1");
    QVariantList values{operatorCode};
    if (month) {
        sql += QStringLiteral(" AND C.DTMESCARD = ?");
        values << *month;
    }
    const bool byGroup = !group.trimmed().isEmpty();
    sql += QStringLiteral(" ORDER BY C.DTMESCARD, C.CDFILIAL, C.CDSERVFILI");
    QSqlQuery &q = db_.statement(sql);
    Database::run(q, values);
    const auto optionalText = [&q](int column) {
        const QString text = q.value(column).toString();
        return text.isEmpty() ? QVariant() : QVariant(text);
    };
    QVector<MenuRow> rows;
    while (q.next()) {
        const QString branch = q.value(1).toString();
        const QString service = q.value(3).toString();
        if (!branches.contains(branch) || !services.contains(branch + service) ||
            (byGroup && !sameGroup(q.value(12).toString(), group)))
            continue;
        rows.push_back(MenuRow{stampOrNull(q.value(0)), branch, q.value(2).toString(), service,
                               q.value(4).toString(), stampOrNull(q.value(5)), optionalText(6), optionalText(7),
                               stampOrNull(q.value(8)), optionalText(9), q.value(10).toLongLong(),
                               q.value(11).toString()});
    }
    q.finish();
    return rows;
}

QVariant AprovCardMatrModule::getMesCardapio(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[2]);
    QSet<qint64> seen;
    QVector<QVector<QVariant>> rows;
    for (const MenuRow &m : menus(s.operatorCode, a[0].toString(), {}, a[1].toString(), a[3].toString())) {
        if (seen.contains(m.month))
            continue;
        seen.insert(m.month);
        const QDateTime first = wallClock(m.month);
        rows.push_back({first.date().toString(QStringLiteral("MM/yyyy")), first});
    }
    return QVariant::fromValue(ds::DataPacket::fromRows(monthFields(), rows));
}

QVariant AprovCardMatrModule::gridPacket(const QVector<MenuRow> &rows) const
{
    ds::PacketBuilder out(gridFields(), int(rows.size()));
    std::optional<qint64> month; // rows come by month: its date is built once per month
    QVariant monthDate;
    for (const MenuRow &m : rows) {
        if (m.month != month) {
            month = m.month;
            monthDate = wallClock(m.month);
        }
        for (const QVariant &v : {m.deadline, QVariant(QStringLiteral("N")), QVariant(m.branch),
                                  QVariant(m.branchName), QVariant(m.service), QVariant(m.serviceName),
                                  m.branchApproval, m.approverCode, m.approverName, m.approval, m.observation,
                                  monthDate, QVariant(m.restricted)})
            out.appendValue(v);
        out.endRow();
    }
    return QVariant::fromValue(out.finish());
}

QVariant AprovCardMatrModule::observationPacket(qint64 month) const
{
    QSqlQuery q = db_.exec(QStringLiteral("SELECT DSGERAPROCARDMATR FROM OBSMES WHERE DTMESCARDAPROVMATR = :mes"),
                           {{"mes", month}});
    QVector<QVector<QVariant>> rows;
    if (q.next())
        rows.push_back({wallClock(month), q.value(0).toString()});
    return QVariant::fromValue(ds::DataPacket::fromRows(observationFields(), rows));
}

QVariant AprovCardMatrModule::getDados(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[4]);
    const qint64 month = monthKey(a[3]);
    return QVariantList{observationPacket(month),
                        gridPacket(menus(s.operatorCode, a[0].toString(), month, a[1].toString(), a[2].toString()))};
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
    return ContractRule(db_).judge(a[0].toString(), a[1].toString(), monthKey(a[2])).infringes();
}

// What the restrictions screen shows: the same verdict as GetRestricoes, restriction by restriction.
QVariant AprovCardMatrModule::getRestricoesCardapio(const Session &s, QVector<QVariant> &a)
{
    requireOperatorBranch(s, a[0].toString());
    const MenuVerdict verdict = ContractRule(db_).judge(a[0].toString(), a[1].toString(), monthKey(a[2]));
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
    db_.exec(QStringLiteral("DELETE FROM OBSMES WHERE DTMESCARDAPROVMATR = :mes"), {{"mes", month}});
    db_.exec(QStringLiteral("INSERT INTO OBSMES (DTMESCARDAPROVMATR, DSGERAPROCARDMATR) VALUES (:mes, :obs)"),
             {{"mes", month}, {"obs", *text}});
}

namespace {

QString rowKey(const QString &branch, const QString &service)
{
    return branch + QLatin1Char('/') + service;
}

// A deadline counts by its day; an empty one has passed.
bool withinDeadline(const QVariant &deadline, const QDate &today)
{
    const QDateTime d = deadline.toDateTime();
    return d.isValid() && d.date() >= today;
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// A text as the grid reads it from the database: Null when empty.
QVariant textOrNone(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// The operator's menus of a call, in getDados's order, found by key.
struct AprovCardMatrModule::OperatorsMenus {
    QVector<MenuRow> rows;
    QHash<QString, qsizetype> index;
    MenuRow &operator[](const QString &key) { return rows[index.value(key)]; }
};

AprovCardMatrModule::OperatorsMenus AprovCardMatrModule::operatorsMenus(const Session &s, const WriteArguments &w) const
{
    OperatorsMenus mine{menus(s.operatorCode, w.group, w.month, w.branches, w.services), {}};
    mine.index.reserve(mine.rows.size());
    for (qsizetype i = 0; i < mine.rows.size(); ++i)
        mine.index.insert(rowKey(mine.rows[i].branch, mine.rows[i].service), i);
    for (const GridRowRequest &r : w.rows) {
        if (r.month != w.month)
            throw MethodError(
                QStringLiteral("O cardápio %1/%2 não é do mês enviado.").arg(rpc::quoteInput(r.branch), rpc::quoteInput(r.service)));
        if (!mine.index.contains(rowKey(r.branch, r.service)))
            throw MethodError(
                QStringLiteral("O cardápio %1/%2 não está entre os cardápios do operador na seleção enviada.")
                    .arg(rpc::quoteInput(r.branch), rpc::quoteInput(r.service)));
    }
    return mine;
}

void AprovCardMatrModule::storeRowObservations(const WriteArguments &w, OperatorsMenus &mine, const QDate &today) const
{
    QSqlQuery &store = db_.statement(QStringLiteral("UPDATE CARDAPIO SET DSOBSAPROCARDMATR = ? "
                                                    "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ?"));
    for (const GridRowRequest &r : w.rows) {
        MenuRow &m = mine[rowKey(r.branch, r.service)];
        if (!r.observation || !withinDeadline(m.deadline, today))
            continue;
        Database::run(store, {textOrNull(*r.observation), m.branch, m.service, w.month});
        m.observation = textOrNone(*r.observation); // as getDados reads it back
    }
}

// A row whose decision found it changed by a concurrent call, as that call left it.
void AprovCardMatrModule::reread(MenuRow &m) const
{
    QSqlQuery q = db_.exec(QStringLiteral("SELECT DTAPROCARDMATR, CDOPERAPROCARDMATR, NMOPERADOR FROM CARDAPIO "
                                          "WHERE CDFILIAL = :f AND CDSERVFILI = :s AND DTMESCARD = :mes"),
                           {{"f", m.branch}, {"s", m.service}, {"mes", m.month}});
    if (!q.next())
        return;
    m.approval = stampOrNull(q.value(0));
    m.approverCode = q.value(1).toString().isEmpty() ? QVariant() : QVariant(q.value(1).toString());
    m.approverName = q.value(2).toString().isEmpty() ? QVariant() : QVariant(q.value(2).toString());
}

// The history's entries for the decisions just stored on `decided`, a few hundred rows a
// statement.
void AprovCardMatrModule::recordDecisions(const QVector<const MenuRow *> &decided, const QString &action,
                                          const Session &s, const QDateTime &when) const
{
    constexpr qsizetype perStatement = 200;
    const qint64 stamp = storedStamp(when);
    const auto statement = [this](qsizetype rows) {
        QStringList tuples;
        tuples.fill(QStringLiteral("(?, ?, ?, ?, ?, ?, ?)"), rows);
        return db_.prepare(QStringLiteral("INSERT INTO HISTAPROCARDMATR (CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, "
                                          "CDOPERADOR, DTACAO, DSOBSAPROCARDMATR) VALUES ") +
                           tuples.join(QStringLiteral(", ")));
    };
    std::optional<QSqlQuery> full;
    for (qsizetype from = 0; from < decided.size(); from += perStatement) {
        const qsizetype n = qMin(perStatement, decided.size() - from);
        QSqlQuery partial;
        if (n == perStatement && !full)
            full = statement(n);
        QSqlQuery &insert = n == perStatement ? *full : (partial = statement(n));
        QVariantList values;
        values.reserve(n * 7);
        for (qsizetype i = from; i < from + n; ++i) {
            const MenuRow &m = *decided[i];
            values << m.branch << m.service << m.month << action << s.operatorCode << stamp << m.observation;
        }
        Database::run(insert, values);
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

    Transaction t(db_);
    OperatorsMenus mine = operatorsMenus(s, w);
    saveObservation(w.generalObservation, w.month);
    storeRowObservations(w, mine, now.date());
    ContractRule contract(db_);
    // Only a menu the branch approved and the head office has not: a concurrent approval that
    // came first keeps its stamp.
    QSqlQuery &approve =
        db_.statement(QStringLiteral("UPDATE CARDAPIO SET DTAPROCARDMATR = ?, CDOPERAPROCARDMATR = ?, NMOPERADOR = ? "
                                     "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ? "
                                     "AND DTAPROCARDFILI IS NOT NULL AND DTAPROCARDMATR IS NULL"));
    // Approvals are stamped to the second; the history keeps the millisecond.
    const qint64 stamp = storedStamp(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QVariant stampTime = wallClock(stamp);
    QVector<const MenuRow *> approved;
    bool leftOut = false;
    for (const GridRowRequest &r : w.rows) {
        MenuRow &m = mine[rowKey(r.branch, r.service)];
        if (!r.marked || m.branchApproval.isNull() || !m.approval.isNull() || !withinDeadline(m.deadline, now.date()))
            continue;
        if (contract.judge(m.branch, m.service, w.month).infringes()) {
            leftOut = true;
            continue;
        }
        Database::run(approve, {stamp, s.operatorCode, s.operatorName, m.branch, m.service, w.month});
        if (approve.numRowsAffected() != 1) {
            reread(m);
            continue;
        }
        m.approval = stampTime;
        m.approverCode = s.operatorCode;
        m.approverName = s.operatorName;
        approved << &m;
        faultPoint("confirmar.row");
    }
    recordDecisions(approved, QStringLiteral("A"), s, now);
    const QString outcome = leftOut ? QStringLiteral("S") : QStringLiteral("N");
    const QVariant reply =
        w.hasGrid ? QVariant(QVariantList{observationPacket(w.month), gridPacket(mine.rows), outcome}) : QVariant();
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

    Transaction t(db_);
    OperatorsMenus mine = operatorsMenus(s, w);
    saveObservation(w.generalObservation, w.month);
    storeRowObservations(w, mine, now.date());
    QSqlQuery &withdraw = db_.statement(
        QStringLiteral("UPDATE CARDAPIO SET DTAPROCARDMATR = NULL, CDOPERAPROCARDMATR = NULL, NMOPERADOR = NULL "
                       "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ? AND DTAPROCARDMATR IS NOT NULL"));
    QVector<const MenuRow *> withdrawn;
    for (const GridRowRequest &r : w.rows) {
        MenuRow &m = mine[rowKey(r.branch, r.service)];
        if (!r.marked || m.approval.isNull())
            continue; // nothing to withdraw
        if (!withinDeadline(m.deadline, now.date()))
            throw MethodError(QStringLiteral("DATA_EXPIRADA"));
        Database::run(withdraw, {m.branch, m.service, w.month});
        if (withdraw.numRowsAffected() != 1) {
            reread(m);
            continue;
        }
        m.approval = m.approverCode = m.approverName = QVariant();
        withdrawn << &m;
    }
    recordDecisions(withdrawn, QStringLiteral("C"), s, now);
    const QVariant reply = w.hasGrid ? gridPacket(mine.rows) : QVariant();
    t.commit();
    return reply;
}

} // namespace appserver
