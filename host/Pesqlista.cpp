/*
 * Gives the screens a plain function that forwards to the host services' list dialog.
 */
#include "host/Pesqlista.h"

#include "host/HostServices.h"

void PesquisaListaMsg(ui::DataSource *source, const QString &keyField, const QString &caption, bool flag, QString &list)
{
    host::theHost().pesquisaLista(source, keyField, caption, flag, list);
}
