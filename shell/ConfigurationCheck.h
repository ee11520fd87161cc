#pragma once

#include "SessionSettings.h"

// --check-config: prints the settings with where each came from, the screens the package folder
// offers and the report definitions of the reports folder, reading each package's info table and
// each definition as the shell would. Returns the exit code: 0, or 1 when something could not be
// read (each such file is printed as a "problema" line).
int checkConfiguration(const SessionSettings &session);
