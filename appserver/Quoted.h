#pragma once

#include <QString>

namespace appserver {

// What a refusal quotes of the caller's input: at most a short prefix of it, so that an
// oversized argument never makes an oversized reply.
inline QString quoted(const QString &text)
{
    constexpr int prefix = 20;
    return text.size() <= prefix ? text : text.left(prefix) + QChar(0x2026);
}

} // namespace appserver
