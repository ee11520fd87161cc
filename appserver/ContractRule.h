#pragma once

#include "appserver/Database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

namespace appserver {

// One restriction of a branch's contract, judged against one menu.
struct RestrictionCheck {
    QString costType;
    QString costTypeName;
    double allowed = 0; // the most a meal may cost under that cost type
    QVariant actual;    // the menu's cost per meal; null when the menu has none (or does not exist)
    bool infringed = false;
};

// What the contract says of one menu.
struct MenuVerdict {
    bool restricted = false;          // the branch's menus are approved only within its contract
    QVector<RestrictionCheck> checks; // every restriction of the contract, in cost-type order
    // A restricted branch without a single restriction to judge by.
    bool contractDataMissing() const { return restricted && checks.isEmpty(); }
    // Whether the menu may not be approved. Fails closed: a restricted branch whose contract data
    // is missing, or a menu without a cost, counts as infringing.
    bool infringes() const;
};

// The rule that decides whether a menu infringes its branch's contract: every restriction of the
// contract (the most a meal may cost, per cost type) is compared with the menu's cost per meal.
// The one rule behind GetRestricoes, the restriction outcome of confirmar and the restrictions
// screen; it does not depend on the cost type a screen works with. Built once per call: it reads
// the restricted branches and their contracts, and judges any number of menus on the calling
// thread's connection.
class ContractRule {
public:
    explicit ContractRule(const Database &db);

    // The codes in UTF-8, as the database holds them; `month` is the menu month as stored (see
    // Stamps.h).
    MenuVerdict judge(QByteArrayView branch, QByteArrayView service, qint64 month);

private:
    QSet<QByteArray> restricted_;
    QHash<QByteArray, QVector<RestrictionCheck>> contracts_; // by branch, `actual` still empty
    const Database &db_;
};

} // namespace appserver
