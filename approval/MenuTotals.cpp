/*
 * Defines what the status line counts over the grid's rows and puts the counts into one text. Each
 * test pairs the fields it reads with a condition on a row, and menuTotalsText reads the counts
 * back by MenuTotal, so the tests must stay in that enum's order.
 */
#include "approval/MenuTotals.h"

#include "platform/dataset/ClientDataSet.h"

namespace approval {

bool deadlinePassed(const QVariant &deadline, const QDate &today)
{
    // An empty value gives an invalid date. The time of day is dropped: a deadline on 15/03 counts
    // as passed from 16/03 on.
    const QDate day = deadline.toDateTime().date();
    return !day.isValid() || day < today;
}

QVector<ds::RowTotals::Test> menuTotalTests(const ds::ClientDataSet &grid)
{
    const int branchApproval = grid.FieldIndex(QStringLiteral("DTAPROCARDFILI"));
    const int headApproval = grid.FieldIndex(QStringLiteral("DTAPROCARDMATR"));
    const int deadline = grid.FieldIndex(QStringLiteral("DTLIMAPROVMATR"));
    const int restricted = grid.FieldIndex(QStringLiteral("IDRESTRAPROVCARD"));
    const int mark = grid.FieldIndex(QStringLiteral("IDMARCADO"));
    const auto filled = [](const QVariant &v) { return v.isValid() && !v.isNull(); };
    // The first test lists two fields because a change to either can move a row in or out of its
    // count.
    return {
        {{branchApproval, headApproval},
         [=](ds::ClientDataSet &s, int row) {
             return filled(s.valueAt(row, branchApproval)) && !filled(s.valueAt(row, headApproval));
         }},
        {{headApproval}, [=](ds::ClientDataSet &s, int row) { return filled(s.valueAt(row, headApproval)); }},
        {{deadline},
         [=](ds::ClientDataSet &s, int row) { return deadlinePassed(s.valueAt(row, deadline), QDate::currentDate()); }},
        {{restricted},
         [=](ds::ClientDataSet &s, int row) { return s.valueAt(row, restricted).toString() == QLatin1String("S"); }},
        {{mark}, [=](ds::ClientDataSet &s, int row) { return s.valueAt(row, mark).toString() == QLatin1String("S"); }},
    };
}

QString menuTotalsText(const ds::RowTotals &totals)
{
    // The counts overlap and need not add up to the rows: one menu can be past its deadline,
    // restricted and marked at once.
    return QStringLiteral("Cardápios do mês: %1 · aguardando a matriz: %2 · aprovados pela matriz: %3 · "
                          "prazo vencido: %4 · com restrição: %5 · marcados: %6")
        .arg(totals.rows())
        .arg(totals.count(WaitingForHeadOffice))
        .arg(totals.count(ApprovedByHeadOffice))
        .arg(totals.count(PastDeadline))
        .arg(totals.count(Restricted))
        .arg(totals.count(MarkedNow));
}

} // namespace approval
