/*
 * Keeps the table as a flat list of lines and scans it from the top on each lookup, so the first
 * of duplicate keys wins.
 */
#include "host/TMessages.h"

#include "host/HostError.h"

#include <QFile>
#include <algorithm>

namespace host {

static QString keyOf(const QString &line)
{
    return line.section('|', 0, 0);
}

QString TMessages::Msg(const QString &key) const
{
    // A line without "|" is its own text: indexOf gives -1, so mid(0) returns the whole line.
    for (const QString &line : Messages)
        if (keyOf(line) == key)
            return line.mid(line.indexOf('|') + 1);
    return key;
}

bool TMessages::contains(const QString &key) const
{
    return std::any_of(Messages.begin(), Messages.end(),
                       [&](const QString &l) { return l.contains('|') && keyOf(l) == key; });
}

int TMessages::ShowMsg(const QString &key, MsgDlgType type, int buttons, int helpContext) const
{
    return theHost().messageDlg(Msg(key), type, buttons, helpContext);
}

static QString unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // Consumes the escaped character too, so a doubled backslash followed by n yields a
            // backslash and an n, not a line feed.
            const QChar next = text[++i];
            out += next == 'r' ? QChar('\r') : next == 'n' ? QChar('\n') : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

void TMessages::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw HostError(QStringLiteral("A tabela de mensagens %1 não pode ser lida: %2").arg(path, file.errorString()));
    // Cleared only once the file is open, so a failed open keeps the old table.
    Messages.clear();
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n'))
        if (!line.trimmed().isEmpty())
            Messages << unescape(line);
}

} // namespace host
