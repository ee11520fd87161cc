/*
 * Loads the restricted branches and their cost limits once, then judges menus from memory, with
 * one query per menu for its cost. The constructor must finish before judge, which copies a
 * branch's limits and fills in the comparison.
 */
#include "appserver/ContractRule.h"

#include "appserver/StatementRun.h"

#include <algorithm>

namespace appserver {

bool MenuVerdict::infringes() const
{
    return restricted && (contractDataMissing() || std::any_of(checks.begin(), checks.end(),
                                                               [](const RestrictionCheck &c) { return c.infringed; }));
}

ContractRule::ContractRule(const Database &db) : db_(db)
{
    StatementRun restricted(db, QStringLiteral("SELECT CDFILIAL FROM FILIAL WHERE IDRESTRAPROVCARD = 'S'"));
    while (restricted.next())
        restricted_.insert(restricted.text(0).toByteArray());
    StatementRun q(db, QStringLiteral("SELECT R.CDFILIAL, R.CDTIPOCUSTO, T.NMTIPOCUSTO, R.VLCUSTOMAX FROM RESTRICAO R "
                                      "JOIN TIPOCUSTO T ON T.CDTIPOCUSTO = R.CDTIPOCUSTO "
                                      "ORDER BY R.CDFILIAL, R.CDTIPOCUSTO"));
    while (q.next())
        contracts_[q.text(0).toByteArray()].push_back(RestrictionCheck{q.string(1), q.string(2), q.real(3), {}, false});
}

MenuVerdict ContractRule::judge(QByteArrayView branch, QByteArrayView service, qint64 month)
{
    MenuVerdict verdict;
    const QByteArray key = QByteArray::fromRawData(branch.data(), branch.size()); // looked up, not kept
    verdict.restricted = restricted_.contains(key);
    if (!verdict.restricted)
        return verdict;
    // A copy, so filling in the results leaves contracts_ ready for the next menu; a branch
    // without limits gives an empty list.
    verdict.checks = contracts_.value(key);
    if (verdict.checks.isEmpty())
        return verdict;
    StatementRun q(db_, QStringLiteral("SELECT VLCUSTOREFEICAO FROM CARDAPIO "
                                       "WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ?"));
    q.bind(0, branch);
    q.bind(1, service);
    q.bind(2, month);
    // A missing menu and a NULL cost both become a null QVariant, which infringes every limit
    // below.
    const QVariant cost = q.next() && !q.isNull(0) ? QVariant(q.real(0)) : QVariant();
    for (RestrictionCheck &c : verdict.checks) {
        c.actual = cost;
        // The limit itself is allowed: 18.0 against 18.0 passes, 18.01 infringes.
        c.infringed = !cost.isValid() || cost.toDouble() > c.allowed;
    }
    return verdict;
}

} // namespace appserver
