#include "appserver/SessionStore.h"

#include "appserver/Passwords.h"
#include "appserver/Stamps.h"
#include "appserver/StatementRun.h"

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

static qint64 refusalEndMs(const QVariant &stored)
{
    if (stored.isNull())
        return 0;
    const QDateTime wall = wallClock(stored.toLongLong());
    return QDateTime(wall.date(), wall.time()).toMSecsSinceEpoch();
}

std::optional<std::pair<QString, rpc::Session>> SessionStore::login(const QString &operatorCode,
                                                                    const QString &password, const QString &peer)
{
    QSqlQuery q = db_.exec(
        QStringLiteral("SELECT NMOPERADOR, DSSENHAHASH, IDATIVO, DTBLOQUEIO FROM OPERADOR WHERE CDOPERADOR = :op"),
        {{"op", operatorCode}});
    const bool known = q.next();
    const QString name = known ? q.value(0).toString() : QString();
    const QString hash = known ? q.value(1).toString() : dummyHash();
    const bool enabled = known && q.value(2).toString() == QLatin1String("S");
    const std::optional<qint64> refusedUntil = known ? std::optional(refusalEndMs(q.value(3))) : std::nullopt;
    q.finish();
    throttle.admit(operatorCode, peer, refusedUntil);
    if (!verifyPassword(hash, password) || !known) {
        const qint64 refusal = throttle.failed(operatorCode, peer);
        if (known && refusal != 0)
            db_.exec(QStringLiteral("UPDATE OPERADOR SET DTBLOQUEIO = :until WHERE CDOPERADOR = :op"),
                     {{"until", storedRefusalEnd(refusal)}, {"op", operatorCode}});
        return std::nullopt;
    }
    // Told only to whoever knows the password: it reveals nothing to a guesser.
    if (!enabled)
        throw rpc::LoginRefused(
            QStringLiteral("O operador %1 está desativado. Procure o administrador do sistema.").arg(operatorCode));
    throttle.succeeded(operatorCode);
    const rpc::Session session{operatorCode, name};
    const QString token = newToken();
    db_.exec(QStringLiteral("DELETE FROM SESSAO WHERE DTEXPIRA < :now"), {{"now", storedNow()}});
    db_.exec(QStringLiteral("INSERT INTO SESSAO (DSTOKENHASH, CDOPERADOR, DTEXPIRA) VALUES (:hash, :op, :until)"),
             {{"hash", tokenHash(token)}, {"op", operatorCode}, {"until", storedNow(12 * 3600)}});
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
    db_.exec(QStringLiteral("DELETE FROM SESSAO WHERE DSTOKENHASH = :hash"), {{"hash", tokenHash(token)}});
}

} // namespace appserver
