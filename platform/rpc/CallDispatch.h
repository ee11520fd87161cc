#pragma once

#include "platform/rpc/ServerModules.h"
#include "platform/rpc/Wire.h"

#include <memory>
#include <string>
#include <string_view>

namespace rpc {

// What the server answers to one Call, before it travels: a status, the caller's text and, when
// it succeeded, the CallReply, its sizes computed (see byteBufferOf, which sends it as it is).
struct CallOutcome {
    enum Code { Ok, InvalidArgument, NotFound, FailedPrecondition, ResourceExhausted, Internal };
    Code code = Ok;
    QString message; // for the caller; for Internal, what failed (the server's log only)
    std::shared_ptr<const callwire::CallReply> reply;
    bool refusedInEnvelope = false; // Ok, but the method refused inside the reply envelope
};

// The server's handling of a Call from the bytes of its request to the bytes of its reply, with
// no gRPC in it (the fuzz target runs it as the server does).
//
// readCall checks how deep the request's arrays nest before the message is parsed, so that an
// array nested too deep gets the depth error at any depth (the parser's own recursion limit is
// never what answers), then parses it; it fills `request` and answers Ok, or InvalidArgument.
// runCall finds the module's method, checks the argument kinds against its contract, decodes
// every argument, runs the method and encodes its reply, in-out arguments included.
CallOutcome readCall(std::string_view bytes, callwire::CallRequest &request);
CallOutcome runCall(const ModuleRegistry &modules, const Session &session, const callwire::CallRequest &request);
CallOutcome dispatchCall(const ModuleRegistry &modules, const Session &session, std::string_view bytes);

// Keeps the protobuf library's own complaints about a caller's bytes (text that is not UTF-8)
// off the server's log: the refusal is the call's, and its log line records it.
void silenceParserComplaints();

} // namespace rpc
