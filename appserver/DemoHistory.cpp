/*
 * Generates the demo company's past menus month by month, with the head office's decisions on
 * them. fillDemoHistory reads the branch services once, then drives a HistoryWriter whose prepared
 * statements insert a menu, approve it and log its decisions. Apart from the contract's verdict,
 * dates, costs and outcomes come from arithmetic on the branch, service and month positions, so
 * the same database and date give the same rows. A menu must be inserted before its approval,
 * which updates that row.
 */
#include "appserver/DemoHistory.h"

#include "appserver/ContractRule.h"
#include "appserver/Stamps.h"
#include "appserver/StatementRun.h"

#include <QByteArray>
#include <stdexcept>
#include <vector>

namespace appserver {

namespace {

const QByteArray HeadOffice = QByteArrayLiteral("MATRIZ");
const QByteArray RevisedObservation = QByteArrayLiteral("Custo revisto com a filial; aprovado de novo.");

struct BranchService {
    QByteArray branch, service;
    int b, s; // their places in the demo company, from 0 ("0001" is branch 0)
};

std::vector<BranchService> branchServices(const Database &db)
{
    std::vector<BranchService> all;
    StatementRun q(db, QStringLiteral("SELECT CDFILIAL, CDSERVFILI FROM SERVFILI ORDER BY CDFILIAL, CDSERVFILI"));
    while (q.next()) {
        QByteArray branch = q.text(0).toByteArray(), service = q.text(1).toByteArray();
        // Read before the moves below empty the two arrays. Code "0012" gives 11; a code that is
        // not a number would parse as 0 and give -1.
        const int b = branch.toInt() - 1, s = service.toInt() - 1;
        all.push_back({std::move(branch), std::move(service), b, s});
    }
    return all;
}

QByteArray operatorName(const Database &db, const QByteArray &code)
{
    StatementRun q(db, QStringLiteral("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?"));
    q.bind(0, QByteArrayView(code));
    // Checked while the writer is being built, so a missing MATRIZ fails before any menu is
    // written.
    if (!q.next())
        throw std::runtime_error("the demo's history needs its head-office operator");
    return q.text(0).toByteArray();
}

// One entry of a menu's history: the action ("A" approved, "C" withdrawn) at a time to the
// millisecond, with the row observation stored with it, or none.
struct Decision {
    QByteArrayView action;
    qint64 at;
    // Not owned: it must outlive the call to approve(); the one used here is a file constant.
    const QByteArray *observation;
};

// The statements of the history, prepared once and run for every menu.
class HistoryWriter {
public:
    HistoryWriter(const Database &db, QByteArray approverName)
        : menu_(db, QStringLiteral("INSERT INTO CARDAPIO (CDFILIAL, CDSERVFILI, DTMESCARD, DTAPROCARDFILI, "
                                   "DTLIMAPROVMATR, VLCUSTOREFEICAO) VALUES (?, ?, ?, ?, ?, ?)")),
          approval_(db,
                    QStringLiteral("UPDATE CARDAPIO SET DTAPROCARDMATR = ?, CDOPERAPROCARDMATR = ?, NMOPERADOR = ?, "
                                   "DSOBSAPROCARDMATR = ? WHERE CDFILIAL = ? AND CDSERVFILI = ? AND DTMESCARD = ?")),
          entry_(db,
                 QStringLiteral("INSERT INTO HISTAPROCARDMATR (CDFILIAL, CDSERVFILI, DTMESCARD, IDACAO, CDOPERADOR, "
                                "DTACAO, DSOBSAPROCARDMATR) VALUES (?, ?, ?, ?, ?, ?, ?)")),
          approverName_(std::move(approverName))
    {
    }

    // The insert leaves out the head office's columns, so a menu stays undecided unless approve()
    // follows. A null `branchApproval` is stored as NULL.
    void addMenu(const BranchService &m, qint64 month, const qint64 *branchApproval, qint64 deadline, double cost)
    {
        menu_.bind(0, QByteArrayView(m.branch));
        menu_.bind(1, QByteArrayView(m.service));
        menu_.bind(2, month);
        if (branchApproval)
            menu_.bind(3, *branchApproval);
        else
            menu_.bindNull(3);
        menu_.bind(4, deadline);
        menu_.bind(5, cost);
        menu_.exec();
        menu_.reset();
    }

    // The head office's approval as the menu keeps it (to the second) and the decisions that led
    // to it, the last one the approval.
    void approve(const BranchService &m, qint64 month, qint64 stamp, const std::vector<Decision> &decisions)
    {
        // `decisions` must hold at least one entry, since the last supplies the observation kept
        // on the menu itself.
        const QByteArray *observation = decisions.back().observation;
        approval_.bind(0, stamp);
        approval_.bind(1, QByteArrayView(HeadOffice));
        approval_.bind(2, QByteArrayView(approverName_));
        if (observation)
            approval_.bind(3, QByteArrayView(*observation));
        else
            approval_.bindNull(3);
        approval_.bind(4, QByteArrayView(m.branch));
        approval_.bind(5, QByteArrayView(m.service));
        approval_.bind(6, month);
        approval_.exec();
        approval_.reset();
        for (const Decision &d : decisions) {
            entry_.bind(0, QByteArrayView(m.branch));
            entry_.bind(1, QByteArrayView(m.service));
            entry_.bind(2, month);
            entry_.bind(3, d.action);
            entry_.bind(4, QByteArrayView(HeadOffice));
            entry_.bind(5, d.at);
            if (d.observation)
                entry_.bind(6, QByteArrayView(*d.observation));
            else
                entry_.bindNull(6);
            entry_.exec();
            entry_.reset();
        }
    }

private:
    StatementRun menu_, approval_, entry_;
    QByteArray approverName_;
};

} // namespace

QDate demoHistoryStart(const QDate &today)
{
    return QDate(today.year() - demoHistoryYears, 1, 1);
}

void fillDemoHistory(const Database &db, const QDate &today)
{
    const std::vector<BranchService> menus = branchServices(db);
    HistoryWriter out(db, operatorName(db, HeadOffice));
    ContractRule contract(db);
    const QDate current = today.addMonths(-1); // the first of the demo's current months
    // Exclusive bound: for 15 May 2024 it is 1 April 2024, so the months run from January 2000 to
    // March 2024 and `m` from 0 to 290.
    const QDate end(current.year(), current.month(), 1);
    int m = 0;
    for (QDate first = demoHistoryStart(today); first < end; first = first.addMonths(1), ++m) {
        const qint64 month = storedMonth(first);
        const qint64 deadline = storedStamp(first.addMonths(1).addDays(-1), QTime(23, 59));
        for (const BranchService &menu : menus) {
            const int b = menu.b, s = menu.s;
            // A branch approves its menus a few days before the month, all but a few.
            const bool branchApproved = (b + s + m) % 23 != 0;
            // Service 0 approves five days ahead and each later service a day closer, so this
            // falls before the month only while `s` is below 5. For b = 0, s = 0, m = 13, a
            // February, it is 27 January at 09:46.
            const qint64 branchApproval = storedStamp(first.addDays(-5 + s), QTime(9 + b % 8, (15 + 7 * m) % 60));
            out.addMenu(menu, month, branchApproved ? &branchApproval : nullptr, deadline,
                        12.5 + (b * 3 + s * 5 + m) % 9);
            const bool leftUndecided = (b * 5 + s + m) % 29 == 0;
            // The menu is already stored here; skipping leaves it without approval or history
            // entries. For b = 0, s = 0, m = 29 the branch approved (29 % 23 = 6), but 29 % 29 = 0
            // leaves it undecided.
            if (!branchApproved || leftUndecided || contract.judge(menu.branch, menu.service, month).infringes())
                continue;
            // In the month's first days, stamped to the second; the history keeps the millisecond.
            const QDate day = first.addDays(1 + (b + s + m) % 4);
            const qint64 stamp = storedStamp(day, QTime(14, (30 + 2 * b + s) % 60, (7 * m + 11 * s) % 60));
            // Stays below 1000, so adding it keeps a history entry within the second that the
            // menu's stamp names.
            const qint64 millisecond = (37 * b + 53 * s + 11 * m) % 1000;
            std::vector<Decision> decisions;
            if ((b + 2 * s + m) % 13 == 0) { // approved the day before, withdrawn, approved again
                // The withdrawal, six hours later, still precedes the new approval on the next
                // day. For b = 0, s = 0, m = 13: approved on the 2nd at 10:05:12.143, withdrawn at
                // 16:05:12.143, approved again on the 3rd at 14:30:31.143. The minute is not
                // wrapped, so `b` may not pass 54.
                const qint64 before = storedStamp(day.addDays(-1), QTime(10, 5 + b, 12));
                decisions.push_back({"A", before + millisecond, nullptr});
                decisions.push_back({"C", before + 6 * 3600000 + millisecond, nullptr});
                decisions.push_back({"A", stamp + millisecond, &RevisedObservation});
            } else {
                decisions.push_back({"A", stamp + millisecond, nullptr});
            }
            out.approve(menu, month, stamp, decisions);
        }
    }
}

} // namespace appserver
