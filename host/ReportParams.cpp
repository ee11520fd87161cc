/*
 * Finds a report's parameters by name and stores typed values in them. The name must match
 * exactly, case included, and the first match in declaration order wins. ParamByName throws for an
 * undeclared name, so a parameter that a definition may lack is tested first with contains or
 * ExistParam.
 */
#include "host/ReportParams.h"

#include "host/HostError.h"

namespace host {

void ReportParam::setAsString(const QString &text)
{
    // Tested before the assignment, so a refused value leaves the earlier one in place.
    if (type != ReportParamType::String)
        throw HostError(QStringLiteral("O parâmetro %1 do relatório é uma data, não um texto.").arg(name));
    value = text;
}

void ReportParam::setAsDate(const QDateTime &date)
{
    if (type != ReportParamType::Date)
        throw HostError(QStringLiteral("O parâmetro %1 do relatório é um texto, não uma data.").arg(name));
    value = date;
}

bool ReportParams::contains(const QString &name) const
{
    for (const ReportParam &p : params_)
        if (p.name == name)
            return true;
    return false;
}

ReportParam &ReportParams::ParamByName(const QString &name)
{
    return const_cast<ReportParam &>(std::as_const(*this).ParamByName(name));
}

const ReportParam &ReportParams::ParamByName(const QString &name) const
{
    for (const ReportParam &p : params_)
        if (p.name == name)
            return p;
    throw HostError(QStringLiteral("O relatório não declara o parâmetro %1.").arg(name));
}

bool ExistParam(const ReportParams &params, const QString &name)
{
    return params.contains(name);
}

} // namespace host
