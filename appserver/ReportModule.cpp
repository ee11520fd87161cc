/*
 * Answers report requests by turning loosely typed call arguments into checked values, running one
 * query and packing its rows. Both entry points build a Parameters from the call, which checks the
 * list's shape, while each value's type is checked only when approvals reads it. The part call
 * also turns its key and limit into a Part. approvals lets SQL narrow by operator, months and
 * approval, then filters branches, services and group in memory, so a part's limit counts rows
 * that passed both.
 */
#include "appserver/ReportModule.h"

#include "appserver/Selection.h"
#include "appserver/Stamps.h"
#include "appserver/StatementRun.h"
#include "contracts/RelatorioContract.h"
#include "platform/dataset/CodeFitting.h"
#include "platform/dataset/PacketBuilder.h"
#include "platform/rpc/InputQuote.h"

using rpc::MethodError;
using rpc::Session;

namespace appserver {

namespace {

// Only the date goes on, so the time of day a caller sends cannot shift a comparison with
// DTMESCARD.
qint64 firstOfMonth(const QDateTime &dt)
{
    return storedMonth(dt.date());
}

// Being noreturn lets getRelatorio end with this call and no return value.
[[noreturn]] void unknownReport(const QString &code)
{
    throw MethodError(QStringLiteral("O servidor não tem a consulta do relatório '%1'.").arg(rpc::quoteInput(code)));
}

// Checks the limit first, since it is required for every part, then the key, which may be absent.
ReportModule::Part partOf(const QVariant &after, const QVariant &limit)
{
    ReportModule::Part part;
    bool isNumber = false;
    const qlonglong rows = limit.toLongLong(&isNumber);
    // The conversion alone would also take the text "50" or a fraction, so the value's own type
    // must be an integer one.
    const int kind = limit.metaType().id();
    if ((kind != QMetaType::Int && kind != QMetaType::LongLong) || !isNumber || rows < 1 ||
        rows > contracts::relatorio::maxPartRows)
        throw MethodError(QStringLiteral("O limite de linhas de uma parte do relatório deve ser um número de 1 a %1.")
                              .arg(contracts::relatorio::maxPartRows));
    // The narrowing loses nothing as long as maxPartRows fits an int.
    part.limit = int(rows);
    if (!after.isValid() || after.isNull())
        return part;
    // The size is tested before any element is read, so a short or empty list is refused, not
    // indexed out of range.
    const QVariantList key = after.toList();
    if (after.metaType().id() != QMetaType::QVariantList || key.size() != 3 ||
        key[0].metaType().id() != QMetaType::QString || key[1].metaType().id() != QMetaType::QString ||
        key[2].metaType().id() != QMetaType::QDateTime || !key[2].toDateTime().isValid())
        throw MethodError(QStringLiteral(
            "A chave de uma parte do relatório deve ser a lista [filial, serviço, mês] da última linha recebida."));
    part.fromStart = false;
    part.branch = key[0].toString();
    part.service = key[1].toString();
    // The month goes through the same conversion as the period's bounds, so it compares with the
    // stored months.
    part.month = firstOfMonth(key[2].toDateTime());
    return part;
}

} // namespace

// Names are kept as sent, case included, and one that no query reads is ignored without a refusal.
// An empty list passes here and fails later at the first required value.
ReportModule::Parameters::Parameters(const QString &report, const QVariant &list) : report_(rpc::quoteInput(report))
{
    const auto bad = [&] {
        return MethodError(
            QStringLiteral("Os parâmetros do relatório %1 não vieram como pares [nome, valor].").arg(report_));
    };
    if (list.metaType().id() != QMetaType::QVariantList)
        throw bad();
    for (const QVariant &item : list.toList()) {
        const QVariantList pair = item.toList();
        if (item.metaType().id() != QMetaType::QVariantList || pair.size() != 2 ||
            pair[0].metaType().id() != QMetaType::QString)
            throw bad();
        const QString name = pair[0].toString();
        // Inserting a repeated name would silently replace the first value, so the call is refused
        // instead.
        if (values_.contains(name))
            throw MethodError(
                QStringLiteral("O parâmetro %1 do relatório %2 veio duas vezes.").arg(rpc::quoteInput(name), report_));
        values_.insert(name, pair[1]);
    }
}

// The reference points into values_, so it must not outlive this object.
const QVariant &ReportModule::Parameters::required(const QString &name) const
{
    const auto it = values_.find(name);
    if (it == values_.end() || !it->isValid() || it->isNull())
        throw MethodError(QStringLiteral("O relatório %1 precisa do parâmetro %2.").arg(report_, name));
    return *it;
}

QString ReportModule::Parameters::text(const QString &name) const
{
    const QVariant &v = required(name);
    // Nothing is converted: a number 12 is refused, not read as "12".
    if (v.metaType().id() != QMetaType::QString)
        throw MethodError(QStringLiteral("O parâmetro %1 do relatório %2 deve ser um texto.").arg(name, report_));
    return v.toString();
}

QDateTime ReportModule::Parameters::date(const QString &name) const
{
    const QVariant &v = required(name);
    if (v.metaType().id() != QMetaType::QDateTime || !v.toDateTime().isValid())
        throw MethodError(QStringLiteral("O parâmetro %1 do relatório %2 deve ser uma data.").arg(name, report_));
    return v.toDateTime();
}

QString ReportModule::Parameters::optionalText(const QString &name) const
{
    const auto it = values_.find(name);
    if (it == values_.end() || !it->isValid() || it->isNull())
        return {};
    // Going through text() still refuses a value that is present but of another type.
    return text(name);
}

// The handlers capture this, so the module must outlive their use by the registry.
void ReportModule::registerIn(rpc::ModuleRegistry &r)
{
    r.add(contracts::relatorio::module().method(QStringLiteral("getRelatorio")),
          [this](const Session &s, rpc::MethodArguments &a) { return getRelatorio(s, a); });
    r.add(contracts::relatorio::module().method(QStringLiteral("getRelatorioParte")),
          [this](const Session &s, rpc::MethodArguments &a) { return getRelatorioParte(s, a); });
}

QVariant ReportModule::getRelatorio(const Session &s, rpc::MethodArguments &a)
{
    const QString code = a.text(u"relatorio");
    const Parameters parameters(code, a.value(u"parametros"));
    if (code == QLatin1String("QMV31510"))
        return QVariant::fromValue(approvals(s, parameters));
    unknownReport(code);
}

QVariant ReportModule::getRelatorioParte(const Session &s, rpc::MethodArguments &a)
{
    const QString code = a.text(u"relatorio");
    const Parameters parameters(code, a.value(u"parametros"));
    const Part part = partOf(a.value(u"depois"), a.value(u"limite"));
    if (code != QLatin1String("QMV31510"))
        unknownReport(code);
    // Must start at 0, because approvals leaves it untouched when it skips the query.
    int count = 0;
    // Counting means reading every remaining row, so it is asked for only with the first part;
    // later parts can stop at their limit.
    const ds::DataPacket rows = approvals(s, parameters, &part, part.fromStart ? &count : nullptr);
    return QVariantList{QVariant::fromValue(rows), part.fromStart ? QVariant(count) : QVariant()};
}

ds::DataPacket ReportModule::approvals(const Session &s, const Parameters &p, const Part *part, int *count) const
{
    const QString branchList = p.text(QStringLiteral("L_FILIAL1"));
    const QString serviceList = p.text(QStringLiteral("L_SERVICO1"));
    // The second list of each pair carries the same value; a row must be in both.
    const Selection branches = parseReportList(branchList, 4, QStringLiteral("filiais"));
    // Without a second list the first is used again, which leaves the result unchanged.
    const Selection branches2 =
        parseReportList(p.has(QStringLiteral("L_FILIAL2")) ? p.text(QStringLiteral("L_FILIAL2")) : branchList, 4,
                        QStringLiteral("filiais"));
    const Selection services = parseReportList(serviceList, 9, QStringLiteral("serviços"));
    const Selection services2 =
        parseReportList(p.has(QStringLiteral("L_SERVICO2")) ? p.text(QStringLiteral("L_SERVICO2")) : serviceList, 9,
                        QStringLiteral("serviços"));
    // 'S' keeps only menus with DTAPROCARDMATR filled; 'T' adds no condition.
    const QString approvedOnly = p.text(QStringLiteral("P_CARDAPROV"));
    if (approvedOnly != QLatin1String("S") && approvedOnly != QLatin1String("T"))
        throw MethodError(
            QStringLiteral("P_CARDAPROV deve ser 'S' ou 'T', veio '%1'.").arg(rpc::quoteInput(approvedOnly)));
    const QString group = p.optionalText(QStringLiteral("P_CDGRUPO"));

    QString sql =
        QStringLiteral("SELECT F.CDFILIAL, F.NMFILIAL, C.CDSERVFILI, S.NMSERVICO, C.DTMESCARD, C.DTAPROCARDFILI, "
                       "C.DTAPROCARDMATR, C.CDOPERAPROCARDMATR, C.NMOPERADOR, F.CDGRUPFILI FROM CARDAPIO C "
                       "JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL "
                       "JOIN SERVFILI S ON S.CDFILIAL = C.CDFILIAL AND S.CDSERVFILI = C.CDSERVFILI "
                       "JOIN FILIOPER FO ON FO.CDFILIAL = C.CDFILIAL AND FO.CDOPERADOR = ? "
                       "WHERE C.DTMESCARD >= ? AND C.DTMESCARD <= ?");
    // Both ends are included, so equal months select that one month and a reversed period selects
    // nothing.
    const qint64 from = firstOfMonth(p.date(QStringLiteral("P_DTMESAPROVINI")));
    const qint64 to = firstOfMonth(p.date(QStringLiteral("P_DTMESAPROVFIN")));
    // A group of blanks only counts as no group filter.
    const bool byGroup = !group.trimmed().isEmpty();
    if (approvedOnly == QLatin1String("S"))
        sql += QStringLiteral(" AND C.DTAPROCARDMATR IS NOT NULL");
    // The approval condition holds no placeholder, so the key's values are positions 3 to 5 with
    // or without it.
    const bool afterKey = part && !part->fromStart;
    if (afterKey) // the order's key: a menu is one branch service's month
        sql += QStringLiteral(" AND (C.CDFILIAL, C.CDSERVFILI, C.DTMESCARD) > (?, ?, ?)");
    // These columns must match the key comparison in number and order, or rows would be skipped or
    // repeated between parts.
    sql += QStringLiteral(" ORDER BY C.CDFILIAL, C.CDSERVFILI, C.DTMESCARD");

    ds::PacketBuilder rows(contracts::relatorio::approvalReportFields());
    // With no branch selected nothing could match, so the query is not run and the packet has no
    // rows.
    if (branches.all || !branches.keys.isEmpty()) {
        StatementRun q(db_, sql);
        q.bind(0, s.operatorCode);
        q.bind(1, from);
        q.bind(2, to);
        if (afterKey) {
            q.bind(3, part->branch);
            q.bind(4, part->service);
            q.bind(5, part->month);
        }
        // With a limit of 2 and five matching rows, rows 0 and 1 are packed; then the loop either
        // runs on to count 5 or, with no count wanted, breaks at the third.
        int matched = 0;
        while (q.next()) {
            const QString branch = q.string(0);
            // Services are matched with their branch in front, so "0001" and "00007" are looked up
            // as "000100007" and equal codes of two branches stay apart.
            const QString key = branch + q.string(2);
            // Group codes compare fitted on both sides, as the screens fit what the operator typed.
            if (!branches.contains(branch) || !branches2.contains(branch) || !services.contains(key) ||
                !services2.contains(key) || (byGroup && !ds::sameCode(q.string(9), group, 10)))
                continue;
            // Past the part's rows, only counted when the count is asked for.
            if (part && matched++ >= part->limit) {
                if (!count)
                    break;
                continue;
            }
            // Values must be appended in the order of approvalReportFields. Columns 0 to 8 go out;
            // column 9, the group, serves only the filter above.
            for (int column : {0, 1, 2, 3}) {
                const QByteArrayView text = q.text(column);
                rows.appendText(text.data(), text.size());
            }
            for (int column : {4, 5, 6})
                if (q.isNull(column))
                    rows.appendNull();
                else
                    rows.appendDateTime(q.integer(column));
            // Null and empty text both go out as Null here, unlike in the first four columns.
            for (int column : {7, 8}) {
                const QByteArrayView text = q.text(column);
                if (text.isEmpty())
                    rows.appendNull();
                else
                    rows.appendText(text.data(), text.size());
            }
            rows.endRow();
        }
        if (count)
            *count = matched;
    }
    return rows.finish();
}

} // namespace appserver
