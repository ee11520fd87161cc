// The approval grid's queries over marked rows.

#include "TfrmAprovCardMat.h"

#include "FilteredCopy.h"

bool TfrmAprovCardMat::servicoSelecionado() const
{
    return ds::anyRowMatches(cdsAprovCardMatr, QStringLiteral("IDMARCADO = 'S'"));
}
