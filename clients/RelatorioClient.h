#pragma once

#include "DataPacket.h"

#include <QVariantList>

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

private:
    host::TNetConnection &net_;
};

} // namespace contracts
