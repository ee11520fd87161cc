#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/RpcClient.h"

#include <QDate>

inline const QString Module = "QMV31500.rdmAprovCardMatr";

// An operator's client of the approval module, speaking the wire as any peer would.
struct Peer {
    rpc::RpcClient client;
    QString token;
    QString op;

    Peer(int port, const QString &op, const QString &password)
        : client("127.0.0.1", port, rpc::ClientSecurity::plainText()), op(op)
    {
        token = client.login(op, password).token;
    }
    rpc::CallResult call(const QString &method, const QVector<rpc::CallArgument> &args)
    {
        return client.call(token, Module, method, args);
    }
    // The payload of a successful enveloped reply (the test fails otherwise).
    QVariant payload(const QString &method, const QVector<rpc::CallArgument> &args)
    {
        const QVariantList reply = call(method, args).result.toList();
        if (reply.size() != 2 || !reply[0].toBool())
            qFatal("%s failed: %s", qPrintable(method), qPrintable(reply.value(1).toString()));
        return reply[1];
    }
    // The error text of a failed enveloped reply; empty when it succeeded.
    QString failure(const QString &method, const QVector<rpc::CallArgument> &args)
    {
        const QVariantList reply = call(method, args).result.toList();
        return reply.value(0).toBool() ? QString() : reply.value(1).toString();
    }
};

inline rpc::CallArgument text(const QString &v)
{
    return {rpc::wire::ARG_TEXT, v};
}
inline rpc::CallArgument inOut(const QString &v)
{
    return {rpc::wire::ARG_TEXT_IN_OUT, v};
}
inline rpc::CallArgument date(const QDate &d)
{
    return {rpc::wire::ARG_DATE, QDateTime(d, QTime(0, 0))};
}
inline rpc::CallArgument variant(const QVariant &v)
{
    return {rpc::wire::ARG_VARIANT, v};
}

// The grid as the screen would send it, with the rows of `keys` (branch/service) marked.
inline QVariant marked(const ds::DataPacket &packet, const QStringList &keys, const QString &forgedOperator = {})
{
    ds::ClientDataSet set("cdsAprovCardMatr");
    set.setData(packet);
    for (set.First(); !set.Eof(); set.Next()) {
        if (!keys.contains(set.FieldByName("CDFILIAL").AsString() + "/" + set.FieldByName("CDSERVFILI").AsString()))
            continue;
        set.Edit();
        set.FieldByName("IDMARCADO").setAsString("S");
        if (!forgedOperator.isEmpty()) {
            set.FieldByName("CDOPERAPROCARDMATR").setAsString(forgedOperator);
            set.FieldByName("DTAPROCARDMATR").setAsDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        }
        set.Post();
    }
    return QVariant::fromValue(set.Data());
}

// An observation packet of `month` with `textValue` typed into it (none when empty).
inline QVariant observation(const QDate &month, const QString &textValue)
{
    ds::ClientDataSet obs("cdsObservacao");
    obs.setFieldDefs({ds::FieldDef::dateTime("DTMESCARDAPROVMATR"), ds::FieldDef::text("DSGERAPROCARDMATR", 2000)});
    obs.CreateDataSet();
    if (!textValue.isEmpty()) {
        obs.Append();
        obs.FieldByName("DTMESCARDAPROVMATR").setAsDateTime(QDateTime(month, QTime(0, 0)));
        obs.FieldByName("DSGERAPROCARDMATR").setAsString(textValue);
        obs.Post();
    }
    return QVariant::fromValue(obs.Data());
}
