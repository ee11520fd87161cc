/*
 * Formats calls and faults as single lines and passes them through write, which holds the mutex
 * while it hands the line to the sink or to standard error. The same mutex guards replacing the
 * sink, so a line goes wholly to the old one or the new one.
 */
#include "platform/rpc/CallLog.h"

#include "platform/rpc/InputQuote.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <cstdio>
#include <unistd.h>

namespace rpc {

void CallLog::setSink(Sink sink)
{
    QMutexLocker lock(&mutex_);
    sink_ = std::move(sink);
}

static QString field(const QString &value)
{
    // An empty value becomes "-" and spaces become "_", so a line splits at its spaces into a
    // fixed number of fields.
    return value.isEmpty() ? QStringLiteral("-") : quoteInput(value).replace(QLatin1Char(' '), QLatin1Char('_'));
}

static QString prefix(Severity severity)
{
    return QStringLiteral("<%1>").arg(int(severity));
}

void writeLogLine(Severity severity, const QString &text)
{
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    // The newline joins the text before the single fwrite, so the line is not written in pieces.
    const QByteArray bytes = (terminal ? text : prefix(severity) + text).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

static Severity severityOf(const QString &outcome)
{
    if (outcome == QLatin1String("OK"))
        return Severity::Info;
    return outcome == QLatin1String("INTERNAL") ? Severity::Error : Severity::Warning;
}

void CallLog::call(const Entry &e)
{
    // Microseconds become milliseconds with one decimal: 1234 is shown as "1.2ms".
    write(severityOf(e.outcome), QStringLiteral("%1 %2 operador=%3 modulo=%4 metodo=%5 duracao=%6ms resultado=%7")
                                     .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), e.incident,
                                          field(e.operatorCode), field(e.module), field(e.method))
                                     .arg(double(e.micros) / 1000.0, 0, 'f', 1)
                                     .arg(e.outcome));
}

void CallLog::fault(const QString &incident, const QString &where, const QString &details)
{
    QString oneLine = details;
    oneLine.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    write(Severity::Error,
          QStringLiteral("%1 %2 ERRO INTERNO em %3: %4")
              .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), incident, field(where), oneLine));
}

QString CallLog::newIncidentId()
{
    // Zeros pad the 64-bit number to 16 digits: 255 gives "00000000000000ff".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

void CallLog::write(Severity severity, const QString &text)
{
    // The sink runs with the mutex held, so it must not log or call setSink on this object: the
    // mutex is not recursive and the thread would wait for itself.
    QMutexLocker lock(&mutex_);
    if (sink_)
        sink_(prefix(severity) + text);
    else
        writeLogLine(severity, text);
}

} // namespace rpc
