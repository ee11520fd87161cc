/*
 * Holds the fixed table of screens and looks entries up by code.
 */
#include "ScreenCatalog.h"

const QVector<ScreenEntry> &screenCatalog()
{
    static const QVector<ScreenEntry> screens = {
        {QStringLiteral("QMV31500"), QStringLiteral("Aprovação do Cardápio pela Matriz"),
         QStringLiteral("libqmv31500.so"), QStringLiteral("IniProc")},
    };
    return screens;
}

// Ignores case and outer spaces; the pointer, null for an unknown code, leads into the static
// table.
const ScreenEntry *findScreen(const QString &code)
{
    for (const ScreenEntry &e : screenCatalog())
        if (e.code.compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}
