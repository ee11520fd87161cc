#pragma once

#include <QSet>
#include <QString>

namespace appserver {

// A branch or service selection as the screens send it (contracts/SelectionList.h): all, or the
// keys of its list.
struct Selection {
    bool all = false;
    QSet<QString> keys;
    bool contains(const QString &key) const { return all || keys.contains(key); }
};

// Parses a list dialog's text strictly, as contracts::parseSelection reads it. Anything else, the
// empty text included, is a MethodError that names the list (`what`) and quotes a short prefix of
// the text: a malformed list never widens the selection.
Selection parseSelection(const QString &text, int keyWidth, const QString &what);
// The lists of the reports' parameters, as contracts::parseKeyList reads them: "T" for all; the
// empty text for none; the report screen's or the list dialog's text. Anything else is a
// MethodError naming the list.
Selection parseReportList(const QString &text, int keyWidth, const QString &what);

} // namespace appserver
