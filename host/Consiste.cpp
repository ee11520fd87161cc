#include "Consiste.h"

#include "HostServices.h"
#include "SilentAbort.h"

#include <algorithm>

bool EmptyString(const QString &text) { return text.trimmed().isEmpty(); }

void MensErro(const QString &text, bool stop)
{
    host::theHost().messageDlg(text, host::MsgDlgType::Error, host::mbOK, 0);
    if (stop)
        throw ds::SilentAbort();
}

QString Ajusta(const QString &text, int width)
{
    const QString t = text.trimmed();
    if (t.size() >= width)
        return t.left(width);
    const bool digits = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
    return digits ? t.rightJustified(width, '0') : t.leftJustified(width, ' ');
}
