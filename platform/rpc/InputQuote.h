#pragma once

#include <QString>

namespace rpc {

// A caller's input as a refusal or a log line quotes it: at most `MaxQuotedInput` characters
// (cut with "…"), control characters shown as "?", so that no reply or line grows with what a
// caller sends, nor breaks a line.
constexpr int MaxQuotedInput = 40;
QString quoteInput(const QString &input);

} // namespace rpc
