/*
 * Cuts and cleans a caller's text for quoting; an input of 41 characters gives its first 40 and
 * "…".
 */
#include "platform/rpc/InputQuote.h"

namespace rpc {

QString quoteInput(const QString &input)
{
    QString out = input.left(MaxQuotedInput);
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    if (input.size() > MaxQuotedInput)
        out += QStringLiteral("…");
    return out;
}

} // namespace rpc
