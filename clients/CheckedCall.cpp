/*
 * Sends a call, unwraps the reply where the contract says it is enveloped, and checks what is
 * left, so a payload reaches the caller only after its shape has been accepted.
 */
#include "clients/CheckedCall.h"

#include "host/Consiste.h"

namespace contracts {

QVariant checkedCall(host::TNetConnection &net, const MethodContract &method, const QVector<host::NetArg> &arguments)
{
    const QVariant reply = net.Call(method, arguments);
    // The shape check must follow the unwrapping, as the contract describes the payload and not
    // its envelope.
    const QVariant payload = method.enveloped ? CheckResultServ(reply, true, 0) : reply;
    method.checkPayload(payload);
    return payload;
}

ds::DataPacket packetOf(const QVariant &payload)
{
    // A variant holding no packet yields a default-constructed one, without an error.
    return payload.value<ds::DataPacket>();
}

} // namespace contracts
