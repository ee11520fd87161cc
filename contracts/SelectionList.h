#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace contracts {

// The branch and service selections the screens send (listaFili, listaServ, the reports' L_
// lists). "T" selects all; otherwise the text lists keys, which hold no "_": the list dialog
// gives "_" + key + "_" + ... + "_" ("_0001_0003_"), the per-branch preset is its one-key form,
// and the report screen lists every branch of the operator as each key after a "_" ("_0001_0003").
inline constexpr char SelectAll[] = "T";

// The list dialog's text of `keys`; the empty text for none.
QString formatSelection(const QStringList &keys);
// The report screen's text of `keys`: each after a "_"; the empty text for none.
QString formatKeyList(const QStringList &keys);
// The keys a selection text holds, read leniently as the list dialog reads its preset: those
// between the underscores; none for the empty text.
QStringList selectionKeys(const QString &text);

// Strict reading, for the server. Keys are letters and digits (ASCII) of at most `keyWidth`
// characters; "T" is not a list, callers look for it first. A list dialog's text: one "_" between
// keys and one at each end; nullopt for anything else, the empty text included.
std::optional<QStringList> parseSelection(const QString &text, int keyWidth);
// A report's list: a list dialog's text, the report screen's (no closing "_"), or the empty text
// for none; nullopt for anything else.
std::optional<QStringList> parseKeyList(const QString &text, int keyWidth);

} // namespace contracts
