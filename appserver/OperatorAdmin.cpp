/*
 * Checks and writes the operators' accounts, their branch links and their log. Each change follows
 * one path: open a transaction, check against the database inside it, write, log, commit; a
 * refusal throws before the commit. Passwords are checked and hashed before that transaction
 * opens. The reading methods stand apart and open none.
 */
#include "appserver/OperatorAdmin.h"

#include "appserver/BoundValues.h"
#include "appserver/Passwords.h"
#include "appserver/Stamps.h"

#include <QHash>
#include <QSet>

namespace appserver {

static OperatorAdminError refused(const QString &text)
{
    return OperatorAdminError(text.toStdString());
}

// Characters as a column's width counts them (code points, as PostgreSQL counts VARCHAR).
static int width(const QString &text)
{
    // A character outside the basic plane takes two QChars but counts once here, so 40 of them
    // still fit a name of 40 although QString::size() would say 80.
    return int(text.toUcs4().size());
}

static bool hasControlCharacter(const QString &text)
{
    // Other_Control takes in tabs and line breaks, but not the ordinary space, which names and
    // passwords may contain.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

static qint64 storedNow()
{
    return storedStamp(QDateTime::currentDateTime());
}

// Whether a query with these values, bound in their order, returns a row.
static bool found(const Database &db, const QString &sql, const QVariantList &values)
{
    StatementRun run(db, sql);
    bindValues(run, values);
    return run.next();
}

static QString endedSessions(int n)
{
    return n == 0   ? QStringLiteral("nenhuma sessão aberta")
           : n == 1 ? QStringLiteral("1 sessão encerrada")
                    : QStringLiteral("%1 sessões encerradas").arg(n);
}

static void checkCodeWidth(const QString &code)
{
    // The code is measured as given, never trimmed. With a width of 12, a code of 13 characters is
    // refused and the message reports the 13.
    if (code.isEmpty() || width(code) > OperatorAdmin::CodeWidth)
        throw refused(QStringLiteral("O código do operador deve ter de 1 a %1 caracteres; \"%2\" tem %3.")
                          .arg(OperatorAdmin::CodeWidth)
                          .arg(code)
                          .arg(width(code)));
}

void OperatorAdmin::checkNewOperator(const QString &code, const QString &name) const
{
    // The width comes first, then the characters, then the query, so a malformed code is refused
    // without asking the database.
    checkCodeWidth(code);
    for (const QChar c : code)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            throw refused(QStringLiteral("O código do operador \"%1\" não pode ter espaços nem caracteres de controle.")
                              .arg(code));
    if (found(db_, QStringLiteral("SELECT 1 FROM OPERADOR WHERE CDOPERADOR = ?"), {code}))
        throw refused(QStringLiteral("O operador %1 já existe.").arg(code));
    // add() stores the trimmed name, so that is the one measured: 40 letters with a space on each
    // side pass, and a name of spaces alone counts as empty.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || width(trimmed) > NameWidth || hasControlCharacter(trimmed))
        throw refused(QStringLiteral("O nome do operador deve ter de 1 a %1 caracteres, sem caracteres de controle; "
                                     "\"%2\" tem %3.")
                          .arg(NameWidth)
                          .arg(trimmed)
                          .arg(width(trimmed)));
}

void OperatorAdmin::requireOperator(const QString &code) const
{
    // A code too wide or empty gets the message about its width rather than the one saying that
    // the operator does not exist.
    checkCodeWidth(code);
    if (!found(db_, QStringLiteral("SELECT 1 FROM OPERADOR WHERE CDOPERADOR = ?"), {code}))
        throw refused(QStringLiteral("O operador %1 não existe (veja a lista: operator list).").arg(code));
}

void OperatorAdmin::checkPassword(const QString &password)
{
    // Counted in code points and without trimming, so spaces at the ends are part of the password
    // and count towards the 8.
    if (width(password) < MinPasswordLength)
        throw refused(QStringLiteral("A senha deve ter pelo menos %1 caracteres.").arg(MinPasswordLength));
    if (hasControlCharacter(password))
        throw refused(QStringLiteral("A senha não pode ter caracteres de controle."));
}

void OperatorAdmin::checkBranches(const QStringList &branches) const
{
    if (branches.isEmpty())
        throw refused(QStringLiteral("Informe pelo menos uma filial."));
    QSet<QString> seen;
    for (const QString &branch : branches) {
        if (branch.isEmpty() || width(branch) > BranchWidth)
            throw refused(QStringLiteral("O código da filial deve ter de 1 a %1 caracteres; \"%2\" tem %3.")
                              .arg(BranchWidth)
                              .arg(branch)
                              .arg(width(branch)));
        // A repeat is refused here, before any write. Left to link(), the second of two equal
        // codes would find the row just inserted for the first and be reported as already linked.
        if (seen.contains(branch))
            throw refused(QStringLiteral("A filial %1 foi informada mais de uma vez.").arg(branch));
        seen.insert(branch);
        if (!found(db_, QStringLiteral("SELECT 1 FROM FILIAL WHERE CDFILIAL = ?"), {branch}))
            throw refused(QStringLiteral("A filial %1 não existe.").arg(branch));
    }
}

bool OperatorAdmin::isLinked(const QString &code, const QString &branch) const
{
    return found(db_, QStringLiteral("SELECT 1 FROM FILIOPER WHERE CDOPERADOR = ? AND CDFILIAL = ?"), {code, branch});
}

int OperatorAdmin::endSessions(const QString &code) const
{
    // The count of deleted rows is the number of sessions ended. It runs inside the caller's
    // transaction, so sessions end only if the change itself is committed.
    return runWith(db_, QStringLiteral("DELETE FROM SESSAO WHERE CDOPERADOR = ?"), {code});
}

void OperatorAdmin::log(const QString &code, const QString &change) const
{
    // Called before the commit by each change, so that the change and its line in the log are
    // stored together or not at all.
    runWith(db_,
            QStringLiteral("INSERT INTO HISTOPERADOR (CDOPERADOR, DTALTERACAO, CDUSUARIOSIS, DSALTERACAO) "
                           "VALUES (?, ?, ?, ?)"),
            {code, storedNow(), systemUser_, change});
}

QString OperatorAdmin::add(const QString &code, const QString &name, bool headOffice, const QString &password)
{
    // Comes before the hash, so that a refused password does not cost the slow computation.
    checkPassword(password);
    const QString hash = hashPassword(password); // slow by design: before the write lock is taken
    Transaction t(db_);
    // Checked inside the transaction even when the caller has already done so: another
    // administrator may have taken the code while the password was being typed.
    checkNewOperator(code, name);
    runWith(db_,
            QStringLiteral("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDACESSOAPROV, DSSENHAHASH, IDATIVO) "
                           "VALUES (?, ?, ?, ?, 'S')"),
            {code, name.trimmed(), headOffice ? QStringLiteral("S") : QStringLiteral("N"), hash});
    const QString change = QStringLiteral("incluído: nome \"%1\", acesso da matriz %2")
                               .arg(name.trimmed(), headOffice ? QStringLiteral("sim") : QStringLiteral("não"));
    log(code, change);
    t.commit();
    return change;
}

QString OperatorAdmin::link(const QString &code, const QStringList &branches)
{
    Transaction t(db_);
    requireOperator(code);
    checkBranches(branches);
    for (const QString &branch : branches) {
        // A refusal halfway, say at the third branch after two inserts, leaves before the commit,
        // so the first two links are not kept either.
        if (isLinked(code, branch))
            throw refused(QStringLiteral("A filial %1 já está ligada ao operador %2.").arg(branch, code));
        runWith(db_, QStringLiteral("INSERT INTO FILIOPER (CDOPERADOR, CDFILIAL) VALUES (?, ?)"), {code, branch});
    }
    const QString change = QStringLiteral("filiais ligadas: %1").arg(branches.join(QStringLiteral(", ")));
    log(code, change);
    t.commit();
    return change;
}

QString OperatorAdmin::unlink(const QString &code, const QStringList &branches)
{
    Transaction t(db_);
    requireOperator(code);
    checkBranches(branches);
    for (const QString &branch : branches) {
        // The DELETE alone would pass silently over a missing link; this check turns it into a
        // refusal of the whole list.
        if (!isLinked(code, branch))
            throw refused(QStringLiteral("A filial %1 não está ligada ao operador %2.").arg(branch, code));
        runWith(db_, QStringLiteral("DELETE FROM FILIOPER WHERE CDOPERADOR = ? AND CDFILIAL = ?"), {code, branch});
    }
    const QString change = QStringLiteral("filiais desligadas: %1").arg(branches.join(QStringLiteral(", ")));
    log(code, change);
    t.commit();
    return change;
}

QString OperatorAdmin::setPassword(const QString &code, const QString &password)
{
    checkPassword(password);
    // Hashed before the operator is looked up, to keep the slow step out of the transaction.
    const QString hash = hashPassword(password);
    Transaction t(db_);
    requireOperator(code);
    // Clearing DTBLOQUEIO lifts the lockout, but IDATIVO is untouched: a disabled operator stays
    // disabled until enable() is called.
    runWith(db_, QStringLiteral("UPDATE OPERADOR SET DSSENHAHASH = ?, DTBLOQUEIO = NULL WHERE CDOPERADOR = ?"),
            {hash, code});
    // The sessions are deleted while this text is being built, so the line does work and must stay
    // before the commit.
    const QString change = QStringLiteral("senha definida; %1").arg(endedSessions(endSessions(code)));
    log(code, change);
    t.commit();
    return change;
}

QString OperatorAdmin::disable(const QString &code)
{
    Transaction t(db_);
    requireOperator(code);
    // The condition on IDATIVO makes the row count the answer: requireOperator() has shown that
    // the operator exists, so zero rows changed means he was not active.
    if (!runWith(db_, QStringLiteral("UPDATE OPERADOR SET IDATIVO = 'N' WHERE CDOPERADOR = ? AND IDATIVO = 'S'"),
                 {code}))
        throw refused(QStringLiteral("O operador %1 já está desativado.").arg(code));
    // As in setPassword(), building the text is what ends the sessions.
    const QString change = QStringLiteral("desativado; %1").arg(endedSessions(endSessions(code)));
    log(code, change);
    t.commit();
    return change;
}

QString OperatorAdmin::enable(const QString &code)
{
    Transaction t(db_);
    requireOperator(code);
    // The mirror of disable(): zero rows changed means there was nothing to enable. The password
    // and a lockout in DTBLOQUEIO stay as they were.
    if (!runWith(db_, QStringLiteral("UPDATE OPERADOR SET IDATIVO = 'S' WHERE CDOPERADOR = ? AND IDATIVO = 'N'"),
                 {code}))
        throw refused(QStringLiteral("O operador %1 já está ativo.").arg(code));
    const QString change = QStringLiteral("ativado");
    log(code, change);
    t.commit();
    return change;
}

std::vector<OperatorEntry> OperatorAdmin::list() const
{
    std::vector<OperatorEntry> out;
    // Taken once, so that all operators are judged against the same moment.
    const qint64 now = storedNow();
    StatementRun operators(db_, QStringLiteral("SELECT CDOPERADOR, NMOPERADOR, IDACESSOAPROV, IDATIVO, DTBLOQUEIO "
                                               "FROM OPERADOR ORDER BY CDOPERADOR"));
    while (operators.next()) {
        OperatorEntry e{operators.string(0),
                        operators.string(1),
                        operators.string(2) == QLatin1String("S"),
                        operators.string(3) == QLatin1String("S"),
                        QDateTime(),
                        QStringList()};
        // A lockout already over, or ending at this very moment, leaves the date invalid, which
        // readers take as not locked.
        if (!operators.isNull(4) && operators.integer(4) > now)
            e.lockedUntil = wallClock(operators.integer(4));
        out.push_back(e);
    }
    // Built once `out` is complete. It keeps positions rather than pointers, and lets the links be
    // added with one further query instead of one per operator.
    QHash<QString, size_t> index;
    for (size_t i = 0; i < out.size(); ++i)
        index.insert(out[i].code, i);
    StatementRun links(db_, QStringLiteral("SELECT CDOPERADOR, CDFILIAL FROM FILIOPER ORDER BY CDOPERADOR, CDFILIAL"));
    // The query orders by branch within each operator, which is what puts `branches` in code
    // order. A link whose operator is not in the list is skipped.
    while (links.next())
        if (const auto entry = index.constFind(links.string(0)); entry != index.constEnd())
            out[*entry].branches << links.string(1);
    return out;
}

std::vector<OperatorChange> OperatorAdmin::history(const QString &code) const
{
    std::vector<OperatorChange> out;
    const QString all = QStringLiteral("SELECT DTALTERACAO, CDOPERADOR, CDUSUARIOSIS, DSALTERACAO FROM HISTOPERADOR");
    // Only the text with the WHERE has a marker, so the bind below depends on the same test. An
    // unknown code is not refused here and simply gives an empty history.
    StatementRun q(db_, code.isEmpty() ? all + QStringLiteral(" ORDER BY DTALTERACAO")
                                       : all + QStringLiteral(" WHERE CDOPERADOR = ? ORDER BY DTALTERACAO"));
    if (!code.isEmpty())
        q.bind(0, code);
    while (q.next())
        out.push_back({wallClock(q.integer(0)), q.string(1), q.string(2), q.string(3)});
    return out;
}

} // namespace appserver
