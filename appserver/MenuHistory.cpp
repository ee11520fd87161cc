/*
 * Reads the recorded actions of one menu and packs them row by row into a dataset packet; the
 * SELECT's column order is also the order in which each row's fields are appended.
 */
#include "appserver/MenuHistory.h"

#include "appserver/StatementRun.h"
#include "contracts/AprovCardMatrContract.h"
#include "platform/dataset/PacketBuilder.h"

namespace appserver {

QVariant menuHistory(const Database &db, const QString &branch, const QString &service, qint64 month)
{
    StatementRun q(db, QStringLiteral("SELECT H.DTACAO, H.IDACAO, H.CDOPERADOR, O.NMOPERADOR, H.DSOBSAPROCARDMATR "
                                      "FROM HISTAPROCARDMATR H LEFT JOIN OPERADOR O ON O.CDOPERADOR = H.CDOPERADOR "
                                      "WHERE H.CDFILIAL = ? AND H.CDSERVFILI = ? AND H.DTMESCARD = ? "
                                      "ORDER BY H.DTACAO, H.IDACAO"));
    q.bind(0, branch);
    q.bind(1, service);
    q.bind(2, month);
    ds::PacketBuilder out(contracts::aprovCardMatr::historyFields());
    while (q.next()) {
        out.appendDateTime(q.integer(0));
        // Columns 1 to 4 are texts. A null, such as NMOPERADOR when the LEFT JOIN finds no
        // operator, goes out as a null and not as an empty text.
        for (int column = 1; column <= 4; ++column) {
            if (q.isNull(column)) {
                out.appendNull();
            } else {
                const QByteArrayView text = q.text(column);
                out.appendText(text.data(), text.size());
            }
        }
        out.endRow();
    }
    return QVariant::fromValue(out.finish());
}

} // namespace appserver
