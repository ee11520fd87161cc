#pragma once

#include "shell/SessionSettings.h"

// --check-config: prints the settings with where each came from, the screens the package folder
// offers and the report definitions of the reports folder, reading each package's info table and
// each definition as the shell would. Returns the exit code: 0, or 1 when something is amiss, each
// printed as a "problema" line: the CA file missing, unreadable or without a certificate (unless
// plain text was asked for), the package or reports folder missing, a package or a definition
// that cannot be read. Needs no display.
int checkConfiguration(const SessionSettings &session);
