#pragma once

#include <QString>

// Opens the host's local database connection on a new SQLite file holding the branch tables:
// FILIAL 0001 "Um", 0002 "Dois", 0003 "Três"; FILIOPER links MATRIZ to 0003 and 0001 (in that
// order, so that the query's ordering shows) and OUTRO to 0002. Aborts the test run when the
// file cannot be written.
void openLocalBranches(const QString &file);
