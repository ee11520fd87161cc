#include "Consiste.h"

#include "HostError.h"
#include "HostServices.h"
#include "SilentAbort.h"

#include <algorithm>

bool EmptyString(const QString &text)
{
    return text.trimmed().isEmpty();
}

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

QVariant CheckResultServ(const QVariant &reply, bool, int)
{
    const QVariantList envelope = reply.toList();
    if (reply.metaType().id() != QMetaType::QVariantList || envelope.size() != 2 ||
        envelope[0].metaType().id() != QMetaType::Bool)
        throw host::HostError(QStringLiteral("O servidor enviou uma resposta em formato inesperado."));
    if (!envelope[0].toBool())
        throw host::HostError(envelope[1].toString());
    return envelope[1];
}
