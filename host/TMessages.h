#pragma once

#include "host/HostServices.h"

#include <QStringList>

namespace host {

// A screen's message table: lines KEY|text, KEY being the part before the first "|".
class TMessages {
public:
    QStringList Messages;

    // The text after the first "|" of the key's line; the key itself when the table lacks it,
    // so that a missing text is visible instead of an empty dialog.
    QString Msg(const QString &key) const;
    bool contains(const QString &key) const;
    // Shows the key's text in the message dialog of that type with those buttons.
    int ShowMsg(const QString &key, MsgDlgType type, int buttons, int helpContext) const;

    // Reads a table file: one entry per line, "\r", "\n" and "\\" standing for a carriage return,
    // a line feed and a backslash inside a text. Throws HostError when the file cannot be read.
    void loadFromFile(const QString &path);
};

} // namespace host
