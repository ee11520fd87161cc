#pragma once

#include "host/TNetConnection.h"
#include "platform/dataset/DataPacket.h"
#include "platform/rpc/MethodContract.h"

namespace contracts {

// Calls `method` on the connection, hands an enveloped reply to CheckResultServ and checks the
// payload's shape against the method's contract. The payload, checked.
QVariant checkedCall(host::TNetConnection &net, const MethodContract &method, const QVector<host::NetArg> &arguments);

// The payload as a data packet (checkedCall has made sure it is one, where the contract says so).
ds::DataPacket packetOf(const QVariant &payload);

} // namespace contracts
