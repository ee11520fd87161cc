#pragma once

#include <QString>

// Opens the host's local database (the data module dtmDBGeral) read-only under the connection
// the local queries use. Throws HostError when the file is missing or cannot be opened.
void openLocalDatabase(const QString &file);
