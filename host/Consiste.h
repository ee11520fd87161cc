#pragma once

#include <QString>
#include <QVariant>

// True when the text counts as empty: nothing but blanks.
bool EmptyString(const QString &text);
// Shows the text as an error message; with `stop`, then ends the current action with the
// silent abort (nothing after the call runs).
void MensErro(const QString &text, bool stop);
// The text fitted to exactly `width` characters (ds::fitCode): longer texts are cut; shorter ones
// made only of digits get leading zeros, other shorter texts trailing blanks.
QString Ajusta(const QString &text, int width);

// The payload of a server reply: a reply is [true, payload] or [false, the server's error text].
// A failed reply raises HostError with the server's text; anything that is no reply envelope
// raises too. `showError` and `mode` are always true and 0 here.
QVariant CheckResultServ(const QVariant &reply, bool showError, int mode);
