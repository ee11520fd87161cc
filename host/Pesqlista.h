#pragma once

#include <QString>

namespace ui {
class DataSource;
}

// The host's multi-select list dialog over the rows of `source` (opened first when it is a
// query nobody opened yet). `caption` is the title, "|" and the text shown when there are no
// rows. `list` is the current selection text in, and the operator's new selection out; a
// cancelled dialog leaves it unchanged. The selection text is "_" + key + "_" + key + ... + "_"
// over the values of `keyField`, the empty text for no selection.
void PesquisaListaMsg(ui::DataSource *source, const QString &keyField, const QString &caption, bool flag,
                      QString &list);
