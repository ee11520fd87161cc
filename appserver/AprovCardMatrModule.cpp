#include "AprovCardMatrModule.h"

#include "AprovCardMatrContract.h"
#include "ClientDataSet.h"
#include "DataSetError.h"
#include "Selection.h"

#include <QSet>

using rpc::MethodError;
using rpc::Session;
using namespace contracts::aprovCardMatr;

namespace appserver {

namespace {

QVariant dateOrNull(const QVariant &iso)
{
    const QString s = iso.toString();
    return s.isEmpty() ? QVariant() : QVariant(QDateTime::fromString(s, Qt::ISODate));
}

QString monthKey(const QVariant &date)
{
    const QDateTime dt = date.toDateTime();
    if (!dt.isValid())
        throw MethodError(QStringLiteral("Mês do cardápio inválido."));
    return QDate(dt.date().year(), dt.date().month(), 1).toString(Qt::ISODate);
}

void requireOperator(const Session &s, const QVariant &argument)
{
    if (argument.toString() != s.operatorCode)
        throw MethodError(QStringLiteral("O operador '%1' não é o operador da sessão.").arg(argument.toString()));
}

// A client packet as a data set, or a MethodError saying what is wrong with it.
void loadClientPacket(ds::ClientDataSet &set, const QVariant &value, const QStringList &needed)
{
    if (!value.canConvert<ds::DataPacket>() || value.metaType() != QMetaType::fromType<ds::DataPacket>())
        throw MethodError(QStringLiteral("%1: um pacote de dados era esperado.").arg(set.Name()));
    try {
        set.setData(value.value<ds::DataPacket>());
        for (const QString &f : needed)
            set.FieldByName(f);
    } catch (const ds::DataSetError &e) {
        throw MethodError(e.message());
    }
}

} // namespace

struct AprovCardMatrModule::MenuRow {
    QVariant deadline;
    QString branch, branchName, service, serviceName;
    QVariant branchApproval;
    QVariant approverCode, approverName;
    QVariant approval;
    QVariant observation;
    QString month;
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
    QSqlQuery q = db_.exec(
        QStringLiteral("SELECT F.CDFILIAL, F.NMFILIAL FROM FILIAL F JOIN FILIOPER FO ON FO.CDFILIAL = F.CDFILIAL "
                       "WHERE FO.CDOPERADOR = :op AND F.CDGRUPFILI = :grupo ORDER BY F.CDFILIAL"),
        {{"op", s.operatorCode}, {"grupo", a[0].toString()}});
    QVector<QVector<QVariant>> rows;
    while (q.next())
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
        if (!branches.contains(branch) || (!group.isEmpty() && q.value(4).toString() != a[0].toString()))
            continue;
        rows.push_back({QStringLiteral("N"), branch + q.value(2).toString(), q.value(1).toString(),
                        q.value(2).toString(), q.value(3).toString()});
    }
    return QVariant::fromValue(ds::DataPacket::fromRows(serviceFields(), rows));
}

QVector<AprovCardMatrModule::MenuRow> AprovCardMatrModule::menus(const QString &operatorCode, const QString &group,
                                                                 const QString &month, const QString &branchList,
                                                                 const QString &serviceList) const
{
    const Selection branches = parseSelection(branchList, 4, QStringLiteral("filiais"));
    const Selection services = parseSelection(serviceList, 9, QStringLiteral("serviços"));
    QString sql = QStringLiteral(
        "SELECT C.DTLIMAPROVMATR, F.CDFILIAL, F.NMFILIAL, C.CDSERVFILI, S.NMSERVICO, C.DTAPROCARDFILI, "
        "C.CDOPERAPROCARDMATR, "
        "C.NMOPERADOR, C.DTAPROCARDMATR, C.DSOBSAPROCARDMATR, C.DTMESCARD, F.IDRESTRAPROVCARD FROM CARDAPIO C "
        "JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
        "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
        "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = :op WHERE 1 = 1");
    QVariantMap values{{"op", operatorCode}};
    if (!month.isEmpty()) {
        sql += QStringLiteral(" AND C.DTMESCARD = :mes");
        values["mes"] = month;
    }
    if (!group.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND F.CDGRUPFILI = :grupo");
        values["grupo"] = group;
    }
    sql += QStringLiteral(" ORDER BY C.DTMESCARD, C.CDFILIAL, C.CDSERVFILI");
    QSqlQuery q = db_.exec(sql, values);
    QVector<MenuRow> rows;
    while (q.next()) {
        const QString branch = q.value(1).toString();
        const QString service = q.value(3).toString();
        if (!branches.contains(branch) || !services.contains(branch + service))
            continue;
        rows.push_back(MenuRow{dateOrNull(q.value(0)), branch, q.value(2).toString(), service, q.value(4).toString(),
                               dateOrNull(q.value(5)), q.value(6), q.value(7), dateOrNull(q.value(8)), q.value(9),
                               q.value(10).toString(), q.value(11).toString()});
    }
    for (MenuRow &r : rows)
        for (QVariant *v : {&r.approverCode, &r.approverName, &r.observation})
            if (v->isNull() || v->toString().isEmpty())
                *v = QVariant();
            else
                *v = v->toString();
    return rows;
}

QVariant AprovCardMatrModule::getMesCardapio(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[2]);
    QSet<QString> seen;
    QVector<QVector<QVariant>> rows;
    for (const MenuRow &m : menus(s.operatorCode, a[0].toString(), {}, a[1].toString(), a[3].toString())) {
        if (seen.contains(m.month))
            continue;
        seen.insert(m.month);
        const QDate first = QDate::fromString(m.month, Qt::ISODate);
        rows.push_back({first.toString(QStringLiteral("MM/yyyy")), QDateTime(first, QTime(0, 0))});
    }
    return QVariant::fromValue(ds::DataPacket::fromRows(monthFields(), rows));
}

QVariant AprovCardMatrModule::gridPacket(const QVector<MenuRow> &rows) const
{
    QVector<QVector<QVariant>> out;
    out.reserve(rows.size());
    for (const MenuRow &m : rows)
        out.push_back({m.deadline, QStringLiteral("N"), m.branch, m.branchName, m.service, m.serviceName,
                       m.branchApproval, m.approverCode, m.approverName, m.approval, m.observation,
                       QDateTime(QDate::fromString(m.month, Qt::ISODate), QTime(0, 0)), m.restricted});
    return QVariant::fromValue(ds::DataPacket::fromRows(gridFields(), out));
}

QVariant AprovCardMatrModule::observationPacket(const QString &month) const
{
    QSqlQuery q = db_.exec(QStringLiteral("SELECT DSGERAPROCARDMATR FROM OBSMES WHERE DTMESCARDAPROVMATR = :mes"),
                           {{"mes", month}});
    QVector<QVector<QVariant>> rows;
    if (q.next())
        rows.push_back({QDateTime(QDate::fromString(month, Qt::ISODate), QTime(0, 0)), q.value(0).toString()});
    return QVariant::fromValue(ds::DataPacket::fromRows(observationFields(), rows));
}

QVariant AprovCardMatrModule::getDados(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[4]);
    const QString month = monthKey(a[3]);
    return QVariantList{observationPacket(month),
                        gridPacket(menus(s.operatorCode, a[0].toString(), month, a[1].toString(), a[2].toString()))};
}

bool AprovCardMatrModule::infringes(const QString &branch, const QString &service, const QString &month,
                                    const QString &costType) const
{
    QSqlQuery q = db_.exec(
        QStringLiteral(
            "SELECT C.VLCUSTOREFEICAO, R.VLCUSTOMAX FROM CARDAPIO C JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
            "JOIN RESTRICAO R ON R.CDFILIAL = C.CDFILIAL "
            "AND R.CDTIPOCUSTO = COALESCE(:tipo, F.CDTIPOCUSTO) "
            "WHERE C.CDFILIAL = :f AND C.CDSERVFILI = :s AND C.DTMESCARD = :mes"),
        {{"tipo", costType.trimmed().isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(costType)},
         {"f", branch},
         {"s", service},
         {"mes", month}});
    return q.next() && !q.value(0).isNull() && q.value(0).toDouble() > q.value(1).toDouble();
}

QVariant AprovCardMatrModule::GetRestricoes(const Session &, QVector<QVariant> &a)
{
    return infringes(a[0].toString(), a[1].toString(), monthKey(a[2]), {});
}

void AprovCardMatrModule::saveObservation(const QVariant &packet, const QString &month) const
{
    if (!packet.isValid())
        return;
    ds::ClientDataSet obs(QStringLiteral("cdsObservacao"));
    loadClientPacket(obs, packet, {QStringLiteral("DSGERAPROCARDMATR")});
    if (obs.ChangeCount() == 0 || obs.IsEmpty())
        return;
    obs.First();
    const QString text = obs.FieldByName(QStringLiteral("DSGERAPROCARDMATR")).AsString().left(2000);
    db_.exec(QStringLiteral("DELETE FROM OBSMES WHERE DTMESCARDAPROVMATR = :mes"), {{"mes", month}});
    db_.exec(QStringLiteral("INSERT INTO OBSMES (DTMESCARDAPROVMATR, DSGERAPROCARDMATR) VALUES (:mes, :obs)"),
             {{"mes", month}, {"obs", text}});
}

// The marked rows of a client grid packet.
struct Marked {
    QString branch, service, month, observation;
    bool observationChanged;
};

static QVector<Marked> markedRows(const QVariant &packet, QVector<Marked> *changedObservations = nullptr)
{
    QVector<Marked> marked;
    if (!packet.isValid())
        return marked;
    ds::ClientDataSet grid(QStringLiteral("cdsAprovCardMatr"));
    loadClientPacket(grid, packet, {"IDMARCADO", "CDFILIAL", "CDSERVFILI", "DTMESCARDAPROV", "DSOBSAPROCARDMATR"});
    const auto column = [&](const char *name) { return grid.FieldIndex(QLatin1String(name)); };
    const int mark = column("IDMARCADO"), branch = column("CDFILIAL"), service = column("CDSERVFILI"),
              month = column("DTMESCARDAPROV"), obs = column("DSOBSAPROCARDMATR");
    const ds::DataPacket data = grid.Data();
    for (const ds::PacketRow &row : data.rows()) {
        if (row.state == ds::RowState::Deleted || row.state == ds::RowState::Inserted)
            continue; // rows are the server's: a packet can neither add nor remove them
        const Marked m{row.current[branch].toString(), row.current[service].toString(), monthKey(row.current[month]),
                       row.current[obs].toString(), row.loaded[obs] != row.current[obs]};
        if (row.current[mark].toString() == QLatin1String("S"))
            marked.push_back(m);
        else if (changedObservations && m.observationChanged)
            changedObservations->push_back(m);
    }
    return marked;
}

QVariant AprovCardMatrModule::confirmar(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[4]);
    requireAccess(s);
    const QString month = monthKey(a[3]);
    const QString costType = a[7].toString();
    const QDateTime now = this->now();
    const QString today = now.date().toString(Qt::ISODate);
    QVector<Marked> notes;
    const QVector<Marked> marked = markedRows(a[6], &notes);
    bool leftOut = false;

    QSet<QString> restricted;
    for (QSqlQuery r = db_.exec(QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE IDRESTRAPROVCARD = 'S'")); r.next();)
        restricted.insert(r.value(0).toString());
    const QVariant noText(QMetaType::fromType<QString>());

    Transaction t(db_);
    saveObservation(a[5], month);
    // Only a menu the branch approved, not approved yet, within its deadline: a concurrent
    // approval that came first keeps its stamp.
    QSqlQuery approve = db_.prepare(
        QStringLiteral("UPDATE CARDAPIO SET DTAPROCARDMATR = :agora, CDOPERAPROCARDMATR = :op, NMOPERADOR = :nome, "
                       "DSOBSAPROCARDMATR = :obs WHERE CDFILIAL = :f AND CDSERVFILI = :s AND DTMESCARD = :mes "
                       "AND DTAPROCARDFILI IS NOT NULL AND DTAPROCARDMATR IS NULL "
                       "AND DTLIMAPROVMATR IS NOT NULL AND SUBSTR(DTLIMAPROVMATR, 1, 10) >= :hoje"));
    for (const Marked &m : marked) {
        if (m.month != month)
            throw MethodError(QStringLiteral("O cardápio %1/%2 não é do mês enviado.").arg(m.branch, m.service));
        if (restricted.contains(m.branch) && infringes(m.branch, m.service, month, costType)) {
            leftOut = true;
            continue;
        }
        Database::run(approve, {{"agora", now.toString(Qt::ISODate)},
                                {"op", s.operatorCode},
                                {"nome", s.operatorName},
                                {"obs", m.observation.isEmpty() ? noText : QVariant(m.observation)},
                                {"f", m.branch},
                                {"s", m.service},
                                {"mes", month},
                                {"hoje", today}});
    }
    QSqlQuery note = db_.prepare(QStringLiteral(
        "UPDATE CARDAPIO SET DSOBSAPROCARDMATR = :obs WHERE CDFILIAL = :f AND CDSERVFILI = :s "
        "AND DTMESCARD = :mes AND DTLIMAPROVMATR IS NOT NULL AND SUBSTR(DTLIMAPROVMATR, 1, 10) >= :hoje"));
    for (const Marked &m : notes)
        Database::run(note, {{"obs", m.observation.isEmpty() ? noText : QVariant(m.observation)},
                             {"f", m.branch},
                             {"s", m.service},
                             {"mes", month},
                             {"hoje", today}});
    t.commit();
    a[8] = leftOut ? QStringLiteral("S") : QStringLiteral("N");
    if (!a[6].isValid())
        return {};
    return QVariantList{observationPacket(month),
                        gridPacket(menus(s.operatorCode, a[0].toString(), month, a[1].toString(), a[2].toString())),
                        leftOut ? QStringLiteral("S") : QStringLiteral("N")};
}

QVariant AprovCardMatrModule::cancelar(const Session &s, QVector<QVariant> &a)
{
    requireOperator(s, a[4]);
    requireAccess(s);
    const QString month = monthKey(a[3]);
    const QString today = now().date().toString(Qt::ISODate);
    const QVector<Marked> marked = markedRows(a[6]);

    Transaction t(db_);
    saveObservation(a[5], month);
    for (const Marked &m : marked) {
        QSqlQuery q = db_.exec(QStringLiteral("SELECT DTLIMAPROVMATR, DTAPROCARDMATR FROM CARDAPIO WHERE CDFILIAL = :f "
                                              "AND CDSERVFILI = :s AND DTMESCARD = :mes"),
                               {{"f", m.branch}, {"s", m.service}, {"mes", m.month}});
        if (!q.next() || q.value(1).toString().isEmpty())
            continue; // nothing to withdraw
        if (q.value(0).toString().left(10) < today)
            throw MethodError(QStringLiteral("DATA_EXPIRADA"));
        db_.exec(
            QStringLiteral("UPDATE CARDAPIO SET DTAPROCARDMATR = NULL, CDOPERAPROCARDMATR = NULL, NMOPERADOR = NULL "
                           "WHERE CDFILIAL = :f AND CDSERVFILI = :s AND DTMESCARD = :mes"),
            {{"f", m.branch}, {"s", m.service}, {"mes", m.month}});
    }
    t.commit();
    if (!a[6].isValid())
        return {};
    return gridPacket(menus(s.operatorCode, a[0].toString(), month, a[1].toString(), a[2].toString()));
}

} // namespace appserver
