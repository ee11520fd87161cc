#pragma once

#include <QString>
#include <stdexcept>

namespace ds {

// Every failure of the data-set library. The message is meant for the operator: it names the
// field, the value or the construct that is wrong.
class DataSetError : public std::runtime_error {
public:
    explicit DataSetError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace ds
