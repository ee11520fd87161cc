#pragma once

#include "platform/dataset/DataPacket.h"

namespace host {
class TNetConnection;
}

namespace contracts {

// The calls of "HZT64218.rdmCustProd" over an open connection, checked as AprovCardMatrClient's.
class CustProdClient {
public:
    explicit CustProdClient(host::TNetConnection &connection) : net_(connection) {}

    ds::DataPacket getTiposCusto();

private:
    host::TNetConnection &net_;
};

} // namespace contracts
