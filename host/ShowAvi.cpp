#include "host/ShowAvi.h"

#include "host/HostServices.h"

void ActiveShowAvi(QWidget *, int kind, const QString &text)
{
    host::theHost().showWait(kind, text);
}

void DeactiveShowAvi()
{
    try {
        host::theHost().hideWait();
    } catch (...) {
        // Called on every error path: it must never raise.
    }
}
