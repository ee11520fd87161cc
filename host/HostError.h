#pragma once

#include <QString>
#include <stdexcept>

namespace host {

// A failure reported by a host service, with a text for the operator.
class HostError : public std::runtime_error {
public:
    explicit HostError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace host
