#pragma once

#include "appserver/Database.h"
#include "platform/rpc/ServerModules.h"

namespace appserver {

// The module "HZT64218.rdmCustProd": the cost types, for the host's cost-type routines.
class CustProdModule {
public:
    explicit CustProdModule(const Database &db) : db_(db) {}
    void registerIn(rpc::ModuleRegistry &registry);

private:
    const Database &db_;
};

} // namespace appserver
