#pragma once

#include "platform/dataset/DataPacket.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace host {
class TMessages;
}

namespace approval {

// Which write a confirm or a cancel asked of the marked menus.
enum class WriteAction { Approve, Withdraw };

// A marked menu that the call left as it was, named as the operator sees it in the grid, and why.
struct UndecidedMenu {
    QString menu;
    QString reason;
};

// What a confirm or cancel did with the rows marked when it was sent.
struct MarkedOutcome {
    int marked = 0;
    QVector<UndecidedMenu> undecided;
    int decided() const { return marked - int(undecided.size()); }
};

// Compares the rows marked in `sent` (the grid as loaded, with the operator's marks) with the same
// menus in `reply` (as the server stores them now). A menu counts as decided when the reply holds
// the write asked for and the sent row did not: approved by `operatorCode`, or no longer
// approved. The reasons for the others are read off the reply's row as the server's rules
// judge it: already in that state when loaded, decided by another operator since, not approved
// by the branch, past its deadline by the local day `today`, or bound by a contract it infringes.
MarkedOutcome markedOutcome(const ds::DataPacket &sent, const ds::DataPacket &reply, WriteAction action,
                            const QString &operatorCode, const QDate &today, const host::TMessages &texts);

// The operator's summary: how many marked menus were decided and, for the others, one line each
// (at most `maxLines`, then "e mais N"). Empty when every marked menu was decided.
QString outcomeText(const MarkedOutcome &outcome, WriteAction action, const host::TMessages &texts, int maxLines = 15);

// A menu as the operator finds it in the grid: "0001/00002 Filial - Serviço".
QString menuName(const QString &branch, const QString &service, const QString &branchName, const QString &serviceName);

// One line per menu, at most `maxLines`, then "e mais N".
QString menuLines(const QStringList &lines, const host::TMessages &texts, int maxLines = 15);

} // namespace approval
