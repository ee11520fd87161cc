#pragma once

#include "appserver/MenuStore.h"

// The change the store tests ask of the marked menus: approved at stamp 2 by MEDICAO, where no
// approval is stored yet.
inline appserver::MenuChange medicaoApproval()
{
    return {"DTAPROCARDMATR = ?, CDOPERAPROCARDMATR = ? WHERE DTAPROCARDMATR IS NULL",
            [](appserver::StatementRun &q) {
                q.bind(0, qint64(2));
                q.bind(1, QStringLiteral("MEDICAO"));
            },
            {qint64(2), "MEDICAO", {}}};
}
