/*
 * Gives each menu text a free accelerator letter, first come, first served, after setting aside
 * the letters of the fixed entries. Taken letters are kept in upper case, so 's' and 'S' count as
 * one.
 */
#include "shell/MenuMnemonics.h"

#include <QKeySequence>
#include <QSet>

static QString withAmpersandsDoubled(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Where the accelerator goes in `text`: the first free word-initial letter or digit, else the
// first free letter or digit; -1 when there is none.
static int freePosition(const QString &text, const QSet<QChar> &taken)
{
    const auto isFree = [&](int i) { return text[i].isLetterOrNumber() && !taken.contains(text[i].toUpper()); };
    for (int i = 0; i < text.size(); ++i)
        if ((i == 0 || !text[i - 1].isLetterOrNumber()) && isFree(i))
            return i;
    for (int i = 0; i < text.size(); ++i)
        if (isFree(i))
            return i;
    return -1;
}

QStringList withMnemonics(const QStringList &plain, const QStringList &fixed)
{
    QSet<QChar> taken;
    for (const QString &text : fixed) {
        // The text is a whole shortcut, such as "Alt+S" for "&Sair", so its last character is the
        // letter.
        const QString key = QKeySequence::mnemonic(text).toString();
        if (!key.isEmpty())
            taken.insert(key.back().toUpper());
    }
    QStringList out;
    for (const QString &text : plain) {
        const int at = freePosition(text, taken);
        if (at < 0) {
            out << withAmpersandsDoubled(text);
            continue;
        }
        taken.insert(text[at].toUpper());
        // The two parts are doubled apart, so the marking '&' stays single: "R&D" with R taken
        // becomes "R&&&D".
        out << withAmpersandsDoubled(text.left(at)) + QLatin1Char('&') + withAmpersandsDoubled(text.mid(at));
    }
    return out;
}
