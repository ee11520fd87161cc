#include "SessionStore.h"

#include "Passwords.h"

#include <QDateTime>

namespace appserver {

static QString isoNow(qint64 addSeconds = 0)
{
    return QDateTime::currentDateTime().addSecs(addSeconds).toString(Qt::ISODate);
}

std::optional<std::pair<QString, rpc::Session>> SessionStore::login(const QString &operatorCode,
                                                                    const QString &password)
{
    QSqlQuery q = db_.exec(QStringLiteral("SELECT NMOPERADOR, DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = :op"),
                           {{"op", operatorCode}});
    if (!q.next() || !verifyPassword(q.value(1).toString(), password))
        return std::nullopt;
    const rpc::Session session{operatorCode, q.value(0).toString()};
    const QString token = newToken();
    db_.exec(QStringLiteral("DELETE FROM SESSAO WHERE DTEXPIRA < :now"), {{"now", isoNow()}});
    db_.exec(QStringLiteral("INSERT INTO SESSAO (DSTOKENHASH, CDOPERADOR, DTEXPIRA) VALUES (:hash, :op, :until)"),
             {{"hash", tokenHash(token)}, {"op", operatorCode}, {"until", isoNow(12 * 3600)}});
    return std::make_pair(token, session);
}

std::optional<rpc::Session> SessionStore::resume(const QString &token)
{
    if (token.size() != 64)
        return std::nullopt;
    QSqlQuery q = db_.exec(
        QStringLiteral("SELECT O.CDOPERADOR, O.NMOPERADOR FROM SESSAO S JOIN OPERADOR O ON O.CDOPERADOR = S.CDOPERADOR "
                       "WHERE S.DSTOKENHASH = :hash AND S.DTEXPIRA >= :now"),
        {{"hash", tokenHash(token)}, {"now", isoNow()}});
    if (!q.next())
        return std::nullopt;
    return rpc::Session{q.value(0).toString(), q.value(1).toString()};
}

} // namespace appserver
