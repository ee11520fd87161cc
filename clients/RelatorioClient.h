#pragma once

#include "platform/dataset/DataPacket.h"

#include <QVariantList>
#include <optional>

namespace host {
class TNetConnection;
}

namespace contracts {

// The calls of "rdmRelatorio" over an open connection, checked as AprovCardMatrClient's.
class RelatorioClient {
public:
    explicit RelatorioClient(host::TNetConnection &connection) : net_(connection) {}

    // The rows of report `relatorio`; `parametros` holds [name, value] pairs.
    ds::DataPacket getRelatorio(const QString &relatorio, const QVariantList &parametros);

    // One part of those rows: at most `limite` after the key `depois` (Null: from the first row),
    // and with the first part the count of all the report's rows.
    struct Part {
        ds::DataPacket rows;
        std::optional<qint64> count;
    };
    Part getRelatorioParte(const QString &relatorio, const QVariantList &parametros, const QVariant &depois,
                           int limite);

private:
    host::TNetConnection &net_;
};

} // namespace contracts
