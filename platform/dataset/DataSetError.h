#pragma once

#include "platform/dataset/Error.h"

namespace ds {

// Every failure of the data-set library. The message is meant for the operator: it names the
// field, the value or the construct that is wrong.
class DataSetError : public Error {
public:
    using Error::Error;
};

} // namespace ds
