#pragma once

#include <exception>

namespace ds {

// Ends the current action without any message. Raised by validation helpers after they have
// shown their own message and by event handlers that veto an operation (a before-insert handler
// that refuses the insert). Handler guards drop it silently.
class SilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

} // namespace ds
