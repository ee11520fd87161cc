/*
 * Writes and reads lists of keys joined by underscores, in two forms: a selection has an
 * underscore at both ends ("_01_02_"), a key list needs just the leading one ("_01_02"). The two
 * parse functions refuse the whole text if one key is bad, while selectionKeys splits without
 * checking.
 */
#include "contracts/SelectionList.h"

namespace contracts {

namespace {

bool validKey(const QString &key, int keyWidth)
{
    if (key.isEmpty() || key.size() > keyWidth)
        return false;
    // Limiting keys to ASCII letters and digits keeps the underscore out of them, so splitting
    // cannot cut a key in two.
    for (QChar c : key)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
}

// The keys between the underscores of `inner` ("k1_k2_..._kn"), each checked.
std::optional<QStringList> checkedKeys(const QString &inner, int keyWidth)
{
    // Empty pieces are kept on purpose: "01__02" gives an empty middle key, which validKey
    // refuses.
    const QStringList keys = inner.split('_');
    for (const QString &key : keys)
        if (!validKey(key, keyWidth))
            return std::nullopt;
    return keys;
}

} // namespace

QString formatSelection(const QStringList &keys)
{
    // No keys give an empty text, which parseSelection refuses but parseKeyList reads as an empty
    // list.
    if (keys.isEmpty())
        return {};
    return QStringLiteral("_") + keys.join('_') + QStringLiteral("_");
}

QString formatKeyList(const QStringList &keys)
{
    QString list;
    for (const QString &key : keys)
        list += QLatin1Char('_') + key;
    return list;
}

QStringList selectionKeys(const QString &text)
{
    // Empty pieces are dropped, so both forms work here and "_01__02_" gives two keys.
    return text.split('_', Qt::SkipEmptyParts);
}

std::optional<QStringList> parseSelection(const QString &text, int keyWidth)
{
    // The shortest selection is one character between two underscores, hence 3.
    if (text.size() < 3 || !text.startsWith('_') || !text.endsWith('_'))
        return std::nullopt;
    return checkedKeys(text.mid(1, text.size() - 2), keyWidth);
}

std::optional<QStringList> parseKeyList(const QString &text, int keyWidth)
{
    if (text.isEmpty())
        return QStringList();
    if (text.size() < 2 || !text.startsWith('_'))
        return std::nullopt;
    // A closing underscore is optional: "_01_02" and "_01_02_" give the same keys. "__" leaves an
    // empty key and is refused.
    return checkedKeys(text.endsWith('_') ? text.mid(1, text.size() - 2) : text.mid(1), keyWidth);
}

} // namespace contracts
