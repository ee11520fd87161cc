#pragma once

#include "platform/dataset/Error.h"

namespace host {

// A failure reported by a host service, with a text for the operator.
class HostError : public ds::Error {
public:
    using Error::Error;
};

} // namespace host
