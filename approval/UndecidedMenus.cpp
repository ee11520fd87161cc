/*
 * Works out which marked menus a confirm or cancel left undecided, and why. The packet sent and
 * the server's reply are both flattened into MenuState rows and matched by branch and service. A
 * marked row whose approval changed as asked is decided; another gets its reason from notApproved
 * or notWithdrawn, or is reported as not found. outcomeText then turns the result into a message
 * of limited length. No state is kept between calls.
 */
#include "approval/UndecidedMenus.h"

#include "host/TMessages.h"
#include "platform/dataset/ClientDataSet.h"

#include <QHash>

namespace approval {

namespace {

// The values of one grid row that the outcome reads.
struct MenuState {
    QString branch, service, branchName, serviceName;
    bool marked = false;
    bool approved = false;
    QString approverCode, approverName;
    QDateTime approvedAt;
    bool branchApproved = false;
    QDate deadline; // invalid for none
    bool restricted = false;

    // The slash keeps the two parts apart: "1" with "23" and "12" with "3" would otherwise give
    // the same key.
    QString key() const { return branch + QLatin1Char('/') + service; }
    QString shown() const { return menuName(branch, service, branchName, serviceName); }
};

// Reads the packet through a data set of its own, so no cursor of the screen moves. The values are
// copied out, so the result outlives that data set.
QVector<MenuState> statesOf(const ds::DataPacket &packet)
{
    ds::ClientDataSet rows;
    rows.setData(packet);
    // Columns are looked up by name once, before the loop, and read by index for each row.
    const auto column = [&](const char *name) { return rows.FieldIndex(QLatin1String(name)); };
    const int branch = column("CDFILIAL"), service = column("CDSERVFILI"), branchName = column("NMFILIAL"),
              serviceName = column("NMSERVICO"), mark = column("IDMARCADO"), approval = column("DTAPROCARDMATR"),
              approverCode = column("CDOPERAPROCARDMATR"), approverName = column("NMOPERADOR"),
              branchApproval = column("DTAPROCARDFILI"), deadline = column("DTLIMAPROVMATR"),
              restricted = column("IDRESTRAPROVCARD");
    QVector<MenuState> out;
    out.reserve(rows.RecordCount());
    for (int r = 0; r < rows.RecordCount(); ++r) {
        MenuState s;
        s.branch = rows.valueAt(r, branch).toString();
        s.service = rows.valueAt(r, service).toString();
        s.branchName = rows.valueAt(r, branchName).toString();
        s.serviceName = rows.valueAt(r, serviceName).toString();
        s.marked = rows.valueAt(r, mark).toString() == QLatin1String("S");
        const QVariant approvedAt = rows.valueAt(r, approval);
        s.approved = !approvedAt.isNull() && approvedAt.isValid();
        s.approvedAt = approvedAt.toDateTime();
        s.approverCode = rows.valueAt(r, approverCode).toString();
        s.approverName = rows.valueAt(r, approverName).toString();
        const QVariant branchApprovedAt = rows.valueAt(r, branchApproval);
        s.branchApproved = !branchApprovedAt.isNull() && branchApprovedAt.isValid();
        // An empty deadline becomes an invalid date, which the reasons below treat as expired.
        s.deadline = rows.valueAt(r, deadline).toDateTime().date();
        s.restricted = rows.valueAt(r, restricted).toString() == QLatin1String("S");
        out.push_back(s);
    }
    return out;
}

// The reason of a menu that another operator approved since the grid was loaded.
QString approvedSinceLoad(const MenuState &now, const host::TMessages &texts)
{
    // The operator's code stands in when the name is empty. Both values go into one arg call, so a
    // "%2" inside a name is not taken for a placeholder.
    return texts.Msg(QStringLiteral("MOT_APROV_OUTRO"))
        .arg(now.approverName.isEmpty() ? now.approverCode : now.approverName,
             now.approvedAt.toString(QStringLiteral("dd/MM/yyyy hh:mm")));
}

// Why a marked menu was not approved, its row as sent and as stored now.
QString notApproved(const MenuState &sent, const MenuState &now, const QDate &today, const host::TMessages &texts)
{
    // The first reason that holds wins: a menu that lacks the branch's approval and is also past
    // its deadline reports only MOT_FILIAL.
    if (now.approved && sent.approved)
        return texts.Msg(QStringLiteral("MOT_JA_APROV"));
    // Reached only when the stored approver has another code, because an approval by this operator
    // already counts as decided.
    if (now.approved)
        return approvedSinceLoad(now, texts);
    if (!now.branchApproved)
        return texts.Msg(QStringLiteral("MOT_FILIAL"));
    if (!now.deadline.isValid() || now.deadline < today)
        return texts.Msg(QStringLiteral("MOT_PRAZO"));
    if (now.restricted)
        return texts.Msg(QStringLiteral("MOT_RESTR"));
    // Nothing in the stored row explains the refusal, so the text stays general.
    return texts.Msg(QStringLiteral("MOT_NAO_APROV"));
}

// Why a marked menu still shows an approval, or had none to withdraw.
QString notWithdrawn(const MenuState &sent, const MenuState &now, const QDate &today, const host::TMessages &texts)
{
    // Only rows sent without an approval get here: one that lost its approval counts as decided.
    if (!now.approved)
        return texts.Msg(QStringLiteral("MOT_NAO_ESTAVA"));
    if (!sent.approved)
        return approvedSinceLoad(now, texts);
    if (!now.deadline.isValid() || now.deadline < today)
        return texts.Msg(QStringLiteral("MOT_PRAZO"));
    return texts.Msg(QStringLiteral("MOT_NAO_CANC"));
}

} // namespace

// The approvals in the sent packet must be those from before the call: a marked row that already
// carries one there is never counted as approved by it.
MarkedOutcome markedOutcome(const ds::DataPacket &sent, const ds::DataPacket &reply, WriteAction action,
                            const QString &operatorCode, const QDate &today, const host::TMessages &texts)
{
    QHash<QString, MenuState> stored;
    // If a key occurs twice in the reply, the later row replaces the earlier one.
    for (MenuState &s : statesOf(reply))
        stored.insert(s.key(), std::move(s));
    MarkedOutcome outcome;
    for (const MenuState &s : statesOf(sent)) {
        if (!s.marked)
            continue;
        ++outcome.marked;
        const auto now = stored.constFind(s.key());
        if (now == stored.cend()) {
            outcome.undecided.push_back({s.shown(), texts.Msg(QStringLiteral("MOT_NAO_ENCONTRADO"))});
            continue;
        }
        // Approving also checks the operator: a row sent unapproved that comes back approved under
        // another code is undecided. Cancelling compares only the state before and after, whoever
        // withdrew the approval.
        const bool decided = action == WriteAction::Approve
                                 ? !s.approved && now->approved && now->approverCode == operatorCode
                                 : s.approved && !now->approved;
        if (decided)
            continue;
        outcome.undecided.push_back({s.shown(), action == WriteAction::Approve ? notApproved(s, *now, today, texts)
                                                                               : notWithdrawn(s, *now, today, texts)});
    }
    return outcome;
}

QString menuName(const QString &branch, const QString &service, const QString &branchName, const QString &serviceName)
{
    return QStringLiteral("%1/%2 %3 - %4").arg(branch, service, branchName, serviceName);
}

QString menuLines(const QStringList &lines, const host::TMessages &texts, int maxLines)
{
    // mid stops at the end of a shorter list. With 12 lines and a maxLines of 10, ten are shown
    // and the closing line is given the number 2.
    QStringList shown = lines.mid(0, maxLines);
    if (lines.size() > maxLines)
        shown << texts.Msg(QStringLiteral("E_MAIS")).arg(lines.size() - maxLines);
    return shown.join(QLatin1Char('\n'));
}

QString outcomeText(const MarkedOutcome &outcome, WriteAction action, const host::TMessages &texts, int maxLines)
{
    // An empty text means that no marked menu was left undecided, which is also the case when none
    // was marked.
    if (outcome.undecided.isEmpty())
        return {};
    QStringList lines;
    for (const UndecidedMenu &m : outcome.undecided)
        lines << QStringLiteral("%1: %2").arg(m.menu, m.reason);
    const QString head =
        action == WriteAction::Approve ? QStringLiteral("RESUMO_APROV") : QStringLiteral("RESUMO_CANC");
    // Chained arg calls fill the lowest-numbered placeholder first, so the message must number the
    // decided count before the marked count.
    return texts.Msg(head).arg(outcome.decided()).arg(outcome.marked) + QStringLiteral("\n\n") +
           menuLines(lines, texts, maxLines);
}

} // namespace approval
