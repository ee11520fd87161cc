#pragma once

#include <QSet>
#include <QString>

namespace appserver {

// A branch or service selection as the screens send it: "T" for all, or the list dialog's text
// "_" + key + "_" + ... + "_" (the per-branch preset "_" + branch + "_" is its one-key form).
struct Selection {
    bool all = false;
    QSet<QString> keys;
    bool contains(const QString &key) const { return all || keys.contains(key); }
};

// Parses strictly: keys of letters and digits of at most `keyWidth` characters, one underscore
// between them and one at each end. Anything else, the empty text included, is a MethodError
// that names the list (`what`) and quotes a short prefix of the text: a malformed list never
// widens the selection.
Selection parseSelection(const QString &text, int keyWidth, const QString &what);
// The lists of the reports' parameters: "T" for all; the empty text for none; or keys each after
// a "_", with or without a closing "_" ("_0001_0003" as the report screen builds it from all the
// operator's branches, "_0001_0003_" as the list dialog gives it). Keys as parseSelection checks
// them; anything else is a MethodError naming the list.
Selection parseReportList(const QString &text, int keyWidth, const QString &what);

} // namespace appserver
