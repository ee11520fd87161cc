#pragma once

#include <QString>
#include <stdexcept>

namespace ds {

// A failure with a text for the operator. The product's error classes derive from it, so that
// each layer raises its own kind and the handler guard shows any of them by its text.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace ds
