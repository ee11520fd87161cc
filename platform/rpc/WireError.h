#pragma once

#include "platform/dataset/Error.h"

namespace rpc {

// A message that cannot be read or written (malformed, too large), or a call that failed on the
// way: the text says what and where.
class WireError : public ds::Error {
public:
    using Error::Error;
};

// The server refused the call's session (missing, unknown, expired or ended): logging in again
// and repeating the call may succeed.
class SessionError : public WireError {
public:
    using WireError::WireError;
};

// A call that failed because the server could not be reached or the connection broke: not a
// refusal by the server, which may never have seen the call (or may have run it and lost the
// reply).
class UnreachableError : public WireError {
public:
    using WireError::WireError;
};

// Bounds of what one message may carry.
constexpr int MaxMessageBytes = 64 * 1024 * 1024;
constexpr int MaxVariantDepth = 8;
constexpr int MaxTextFieldSize = 1 << 20;

} // namespace rpc
