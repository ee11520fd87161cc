/*
 * Turns the loosely typed value a caller hands over into a checked RestrictionParameters. read
 * goes from the outside in: presence, then list type, then count, then each element in order, and
 * it throws at the first check that fails, so later checks can rely on earlier ones. key then
 * builds the text that identifies the menu from the normalised values.
 */
#include "restrictions/RestrictionParameters.h"

#include "host/HostError.h"
#include "host/TMessages.h"

#include <QDateTime>

namespace restrictions {

namespace {

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// A code of 1 to `width` characters, without blanks around it.
bool isCode(const QVariant &v, int width)
{
    if (!isText(v))
        return false;
    const QString s = v.toString();
    return !s.trimmed().isEmpty() && s.size() <= width && s == s.trimmed();
}

QDate dateOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return {};
}

} // namespace

QString RestrictionParameters::key() const
{
    return branch + QLatin1Char('/') + service + QLatin1Char('/') + month.toString(Qt::ISODate);
}

RestrictionParameters RestrictionParameters::read(const QVariant &parameters, const host::TMessages &messages)
{
    const auto refuse = [&](const char *key) { return host::HostError(messages.Msg(QLatin1String(key))); };
    if (!parameters.isValid())
        throw refuse("SEM_PARAM");
    // A value that is not a list is reported as a count of one parameter.
    if (parameters.typeId() != QMetaType::QVariantList)
        throw host::HostError(messages.Msg(QStringLiteral("PARAM_QTD")).arg(1));
    const QVariantList list = parameters.toList();
    if (list.size() != 5)
        throw host::HostError(messages.Msg(QStringLiteral("PARAM_QTD")).arg(list.size()));
    if (!isText(list[0]) || list[0].toString() != QLatin1String("CALCULA"))
        throw refuse("PARAM_CALCULA");
    if (!isCode(list[1], 4))
        throw refuse("PARAM_FILIAL");
    if (!isCode(list[2], 5))
        throw refuse("PARAM_SERVICO");
    const QDate day = dateOf(list[3]);
    if (!day.isValid())
        throw refuse("PARAM_MES");
    if (list[4].typeId() != QMetaType::Bool)
        throw refuse("PARAM_LEITURA");
    // The day is replaced by 1, so 2024-03-17 and 2024-03-01 both become 2024-03-01 and give the
    // same key.
    return {list[1].toString(), list[2].toString(), QDate(day.year(), day.month(), 1), list[4].toBool()};
}

} // namespace restrictions
