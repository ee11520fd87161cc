// The contractual restriction check of marked rows.

#include "TfrmAprovCardMat.h"

#include "FilteredCopy.h"

bool TfrmAprovCardMat::restricaocardapio() const
{
    return ds::anyRowMatches(cdsAprovCardMatr, QStringLiteral("IDMARCADO = 'S' AND IDRESTRAPROVCARD = 'S'"));
}
