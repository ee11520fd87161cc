#pragma once

namespace appserver {

// A place in a write where a test build can make the server die as a crash would: the process
// ends at once (no unwinding, no rollback, no reply) at the n-th time it passes the point that
// APPSERVER_FAULT names as "point:n" ("confirmar.row:5000"), with exit status FaultExitStatus,
// so that a test knows the death landed where it asked. Builds without FAULT_POINTS (every
// build but the test build) compile the points to nothing and never read the variable.
constexpr int FaultExitStatus = 86;

#ifdef FAULT_POINTS
void faultPoint(const char *name);
#else
inline void faultPoint(const char *) {}
#endif

} // namespace appserver
