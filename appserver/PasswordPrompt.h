#pragma once

#include <QString>

namespace appserver {

// An operator's new password, never taken from the command line (where the process list shows
// it): with `fromStandardInput`, the first line of standard input (for scripts); otherwise typed
// twice on the terminal without echo. Throws OperatorAdminError when none can be read, or when
// the two typed differ.
QString readNewPassword(const QString &operatorCode, bool fromStandardInput);

} // namespace appserver
