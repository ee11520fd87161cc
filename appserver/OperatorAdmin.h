#pragma once

#include "appserver/Database.h"

#include <QDateTime>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace appserver {

// A change refused for its input (a code too wide, an operator or a branch that does not
// exist…): its text, in Portuguese, tells the administrator what to correct. Nothing was written.
class OperatorAdminError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One operator as the administration lists him.
struct OperatorEntry {
    QString code;
    QString name;
    bool headOffice = false; // may approve and revise menus (IDACESSOAPROV)
    bool enabled = true;
    QDateTime lockedUntil; // the end of his refusal after failed logins; invalid when not locked out now
    QStringList branches;  // in code order
};

// One change the administration made, as its log keeps it.
struct OperatorChange {
    QDateTime at;
    QString operatorCode;
    QString systemUser;
    QString change;
};

// The operators' administration on the server's database. Every change checks its input first
// (the widths of the schema's columns, that the operator and the branches exist), then writes in
// one transaction, with its line in the log (HISTOPERADOR: the change and the system user who
// made it, never a password). A refused change throws OperatorAdminError and writes nothing.
// Each change returns the text it logged.
class OperatorAdmin {
public:
    static constexpr int CodeWidth = 12;  // OPERADOR.CDOPERADOR
    static constexpr int NameWidth = 40;  // OPERADOR.NMOPERADOR
    static constexpr int BranchWidth = 4; // FILIAL.CDFILIAL
    static constexpr int MinPasswordLength = 8;

    // `systemUser` is who runs the command, as the log records him.
    OperatorAdmin(const Database &db, QString systemUser) : db_(db), systemUser_(std::move(systemUser)) {}

    QString add(const QString &code, const QString &name, bool headOffice, const QString &password);
    QString link(const QString &code, const QStringList &branches);
    QString unlink(const QString &code, const QStringList &branches);
    // Sets a new password, ends the operator's sessions and lifts his refusal after failed logins.
    QString setPassword(const QString &code, const QString &password);
    // A disabled operator cannot log in; his sessions end at once.
    QString disable(const QString &code);
    QString enable(const QString &code);

    std::vector<OperatorEntry> list() const;
    // The log, oldest first; of one operator when `code` is given.
    std::vector<OperatorChange> history(const QString &code = {}) const;

    // The checks of add() and of the changes to an existing operator, for a caller that asks for
    // the password only once the rest is known to be right. Throw OperatorAdminError.
    void checkNewOperator(const QString &code, const QString &name) const;
    void requireOperator(const QString &code) const;
    static void checkPassword(const QString &password);

private:
    void checkBranches(const QStringList &branches) const;
    bool isLinked(const QString &code, const QString &branch) const;
    int endSessions(const QString &code) const;
    void log(const QString &code, const QString &change) const;

    const Database &db_;
    QString systemUser_;
};

} // namespace appserver
