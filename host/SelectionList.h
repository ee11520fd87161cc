#pragma once

#include <QString>
#include <QStringList>

namespace host {

// The list dialog's selection text: "_" + key + "_" + key + ... + "_" ("_0001_0003_"), the empty
// text for no selection. Keys hold no "_".
QString formatSelection(const QStringList &keys);
// The keys of a selection text; an empty list for the empty text. Texts in another form give
// the keys between the underscores that they hold.
QStringList selectionKeys(const QString &text);

} // namespace host
