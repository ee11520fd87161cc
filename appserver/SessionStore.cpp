#include "appserver/SessionStore.h"

#include "appserver/BoundValues.h"
#include "appserver/Passwords.h"
#include "appserver/Stamps.h"

#include <QDateTime>

namespace appserver {

static qint64 storedNow(qint64 addSeconds = 0)
{
    return storedStamp(QDateTime::currentDateTime().addSecs(addSeconds));
}

// A hash of a password nobody knows, checked for unknown operators so that they cost the same
// time as a wrong password (the answer does not tell which codes exist).
static const QString &dummyHash()
{
    static const QString hash = hashPassword(newToken());
    return hash;
}

// A refusal's end as the operator's row stores it (a wall-clock stamp) and as the throttle's
// clock counts it (milliseconds since the epoch).
static qint64 storedRefusalEnd(qint64 epochMs)
{
    return storedStamp(QDateTime::fromMSecsSinceEpoch(epochMs));
}

static qint64 refusalEndMs(const StatementRun &row, int column)
{
    if (row.isNull(column))
        return 0;
    const QDateTime wall = wallClock(row.integer(column));
    return QDateTime(wall.date(), wall.time()).toMSecsSinceEpoch();
}

namespace {

// The operator's row as a login reads it; an unknown code gets the hash nobody knows.
struct OperatorRow {
    bool known = false;
    QString name;
    QString hash;
    bool enabled = false;
    std::optional<qint64> refusedUntil;
};

OperatorRow operatorRow(const Database &db, const QString &code)
{
    StatementRun q(
        db, QStringLiteral("SELECT NMOPERADOR, DSSENHAHASH, IDATIVO, DTBLOQUEIO FROM OPERADOR WHERE CDOPERADOR = ?"));
    q.bind(0, code);
    if (!q.next())
        return {false, QString(), dummyHash(), false, std::nullopt};
    return {true, q.string(0), q.string(1), q.string(2) == QLatin1String("S"), refusalEndMs(q, 3)};
}

} // namespace

std::optional<std::pair<QString, rpc::Session>> SessionStore::login(const QString &operatorCode,
                                                                    const QString &password, const QString &peer)
{
    const OperatorRow row = operatorRow(db_, operatorCode);
    throttle.admit(operatorCode, peer, row.refusedUntil);
    if (!verifyPassword(row.hash, password) || !row.known) {
        const qint64 refusal = throttle.failed(operatorCode, peer);
        if (row.known && refusal != 0)
            runWith(db_, QStringLiteral("UPDATE OPERADOR SET DTBLOQUEIO = ? WHERE CDOPERADOR = ?"),
                    {storedRefusalEnd(refusal), operatorCode});
        return std::nullopt;
    }
    // Told only to whoever knows the password: it reveals nothing to a guesser.
    if (!row.enabled)
        throw rpc::LoginRefused(
            QStringLiteral("O operador %1 está desativado. Procure o administrador do sistema.").arg(operatorCode));
    throttle.succeeded(operatorCode);
    if (needsNewHash(row.hash)) // unless an administrator set another password meanwhile
        runWith(db_, QStringLiteral("UPDATE OPERADOR SET DSSENHAHASH = ? WHERE CDOPERADOR = ? AND DSSENHAHASH = ?"),
                {hashPassword(password), operatorCode, row.hash});
    const rpc::Session session{operatorCode, row.name};
    const QString token = newToken();
    runWith(db_, QStringLiteral("DELETE FROM SESSAO WHERE DTEXPIRA < ?"), {storedNow()});
    runWith(db_, QStringLiteral("INSERT INTO SESSAO (DSTOKENHASH, CDOPERADOR, DTEXPIRA) VALUES (?, ?, ?)"),
            {tokenHash(token), operatorCode, storedNow(12 * 3600)});
    return std::make_pair(token, session);
}

std::optional<rpc::Session> SessionStore::resume(const QString &token)
{
    if (token.size() != 64)
        return std::nullopt;
    // Every call resumes its session: the statement stays prepared.
    StatementRun q(db_, QStringLiteral("SELECT O.CDOPERADOR, O.NMOPERADOR FROM SESSAO S "
                                       "JOIN OPERADOR O ON O.CDOPERADOR = S.CDOPERADOR "
                                       "WHERE S.DSTOKENHASH = ? AND S.DTEXPIRA >= ? AND O.IDATIVO = 'S'"));
    q.bind(0, tokenHash(token));
    q.bind(1, storedNow());
    if (!q.next())
        return std::nullopt;
    return rpc::Session{q.string(0), q.string(1)};
}

void SessionStore::logout(const QString &token)
{
    runWith(db_, QStringLiteral("DELETE FROM SESSAO WHERE DSTOKENHASH = ?"), {tokenHash(token)});
}

} // namespace appserver
