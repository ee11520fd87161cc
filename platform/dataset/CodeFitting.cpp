/*
 * Brings codes to a fixed column width and compares them in that form: at width 4 a typed " 7 "
 * becomes 0007 and matches a stored 0007.
 */
#include "platform/dataset/CodeFitting.h"

#include <algorithm>

namespace ds {

QString fitCode(const QString &text, int width)
{
    const QString t = text.trimmed();
    if (t.size() >= width)
        return t.left(width);
    const bool digits = !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
    return digits ? t.rightJustified(width, '0') : t.leftJustified(width, ' ');
}

bool sameCode(const QString &stored, const QString &given, int width)
{
    return given.trimmed().size() <= width && fitCode(stored, width) == fitCode(given, width);
}

} // namespace ds
