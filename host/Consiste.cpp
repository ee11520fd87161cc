/*
 * Helpers for screens that test and fit text, show errors through the installed host, and unpack
 * server replies, turning failed ones into exceptions.
 */
#include "host/Consiste.h"

#include "host/HostError.h"
#include "host/HostServices.h"
#include "platform/dataset/CodeFitting.h"
#include "platform/dataset/SilentAbort.h"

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
    return ds::fitCode(text, width);
}

QVariant CheckResultServ(const QVariant &reply, bool, int)
{
    const QVariantList envelope = reply.toList();
    // The types are tested as well as the size because toList() and toBool() convert: [1, payload]
    // is refused here, not taken as success.
    if (reply.metaType().id() != QMetaType::QVariantList || envelope.size() != 2 ||
        envelope[0].metaType().id() != QMetaType::Bool)
        throw host::HostError(QStringLiteral("O servidor enviou uma resposta em formato inesperado."));
    if (!envelope[0].toBool())
        throw host::HostError(envelope[1].toString());
    return envelope[1];
}
