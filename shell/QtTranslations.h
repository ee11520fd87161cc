#pragma once

#include <QString>

// Puts Qt's own texts (standard buttons and dialogs: "Cancelar", "Sim", "Não") and the locale's
// formats into the session's language, such as "pt_BR"; an empty language means the system's.
// Uses the translations that Debian installs with Qt, and for Portuguese supplies the few texts
// of the file dialog that they lack; false, with the texts left in English, when there are none
// for that language.
bool useQtTranslations(const QString &language);
