/*
 * Gives a handler its arguments by name over the vector its caller owns. The constructor settles
 * the declared kinds, so text and date convert without checking again; Variant arguments pass
 * unchecked, and packet tests its own. Writes go straight into the shared vector, where runCall
 * reads them after the handler returns.
 */
#include "platform/rpc/MethodArguments.h"

#include "platform/dataset/DataSetError.h"
#include "platform/rpc/InputQuote.h"
#include "platform/rpc/ServerModules.h"

#include <stdexcept>

namespace rpc {

namespace {

bool isText(const QVariant &v)
{
    // The type must match exactly: a number is refused, though QVariant could convert it to text.
    return v.metaType() == QMetaType::fromType<QString>();
}

bool isDate(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<QDateTime>() && v.toDateTime().isValid();
}

MethodError refusal(int index, const QString &method, const char *what)
{
    return MethodError(QStringLiteral("O argumento %1 de %2 deve ser %3.").arg(index + 1).arg(method, QLatin1String(what)));
}

} // namespace

// `values` must hold at least as many entries as the contract has arguments, which runCall ensures
// beforehand. Both parameters are kept by reference and must outlive the view.
MethodArguments::MethodArguments(const contracts::MethodContract &contract, QVector<QVariant> &values)
    : contract_(contract), values_(values)
{
    for (int i = 0; i < contract.arguments.size(); ++i) {
        switch (contract.arguments[i].kind) {
        case contracts::ArgKind::Text:
        case contracts::ArgKind::TextInOut:
            if (!isText(values[i]))
                throw refusal(i, contract.name, "um texto");
            break;
        case contracts::ArgKind::Date:
            if (!isDate(values[i]))
                throw refusal(i, contract.name, "uma data");
            break;
        case contracts::ArgKind::Variant:
            break;
        }
    }
}

int MethodArguments::index(QStringView name) const
{
    for (int i = 0; i < contract_.arguments.size(); ++i)
        if (contract_.arguments[i].name == name)
            return i;
    // Not a MethodError, so runCall answers Internal and does not blame the caller.
    throw std::logic_error(QStringLiteral("%1 não tem o argumento %2.").arg(contract_.name, name).toStdString());
}

QString MethodArguments::text(QStringView name) const
{
    return values_[index(name)].toString();
}

QDateTime MethodArguments::date(QStringView name) const
{
    return values_[index(name)].toDateTime();
}

std::optional<ds::DataPacket> MethodArguments::packet(QStringView name) const
{
    const int i = index(name);
    const QVariant &v = values_[i];
    if (!v.isValid())
        return std::nullopt;
    if (v.metaType() != QMetaType::fromType<ds::DataPacket>())
        throw refusal(i, contract_.name, "um pacote de dados ou nulo");
    const ds::DataPacket packet = v.value<ds::DataPacket>();
    try {
        // Validated before the handler sees it. The error text may repeat the caller's data, hence
        // the quoting.
        packet.validate();
    } catch (const ds::DataSetError &e) {
        throw MethodError(QStringLiteral("O argumento %1 de %2 não é um pacote de dados válido: %3")
                              .arg(i + 1)
                              .arg(contract_.name, quoteInput(e.message())));
    }
    return packet;
}

const QVariant &MethodArguments::value(QStringView name) const
{
    return values_[index(name)];
}

void MethodArguments::setText(QStringView name, const QString &text)
{
    // The text reaches the caller only if the argument was sent as in-out; runCall returns no
    // others.
    values_[index(name)] = text;
}

} // namespace rpc
