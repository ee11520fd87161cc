#pragma once

#include <QString>
#include <stdexcept>

namespace rpc {

// A message that cannot be read or written (malformed, too large), or a call that failed on the
// way: the text says what and where.
class WireError : public std::runtime_error {
public:
    explicit WireError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// Bounds of what one message may carry.
constexpr int MaxMessageBytes = 64 * 1024 * 1024;
constexpr int MaxVariantDepth = 8;
constexpr int MaxTextFieldSize = 1 << 20;

} // namespace rpc
