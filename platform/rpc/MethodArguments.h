#pragma once

#include "platform/dataset/DataPacket.h"
#include "platform/rpc/MethodContract.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

namespace rpc {

// The argument values of one call, by the names its method's contract gives them. Building the
// view checks every value against its declared kind, once, before the handler runs: a text (by
// value or in-out) must be a text, a date a valid date-time; a value that is not refuses the call
// with a MethodError naming the argument by its place and the method ("O argumento 2 de getDados
// deve ser um texto."). A name the contract does not hold is a programming fault
// (std::logic_error).
class MethodArguments {
public:
    MethodArguments(const contracts::MethodContract &contract, QVector<QVariant> &values);

    QString text(QStringView name) const;
    QDateTime date(QStringView name) const;
    // A data packet, validated; nothing for Null. Any other value refuses the call.
    std::optional<ds::DataPacket> packet(QStringView name) const;
    // The value as sent, of any kind.
    const QVariant &value(QStringView name) const;
    // What the caller's variable of an in-out text takes when the reply arrives.
    void setText(QStringView name, const QString &text);

    const QString &method() const { return contract_.name; }
    // The values in the contract's order, as they travel.
    QVector<QVariant> &values() { return values_; }

private:
    int index(QStringView name) const;

    const contracts::MethodContract &contract_;
    QVector<QVariant> &values_;
};

} // namespace rpc
