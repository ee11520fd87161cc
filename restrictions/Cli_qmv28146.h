#pragma once

#include <QVariant>

namespace restrictions {

// Opens the restrictions screen for the menu the parameters name ("CALCULA", branch, service,
// menu month, read-only): a new window for a menu not shown yet, the open window brought forward
// for one already shown. Parameters that are missing, too many or too few, or of the wrong kind
// raise HostError with a text for the operator; no window is opened then.
void iniProc(const QVariant &parameters);

void initializeUnit();
void finalizeUnit();

} // namespace restrictions
