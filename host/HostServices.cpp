#include "HostServices.h"

#include "HostError.h"

namespace host {

static HostServices *installed = nullptr;

void setHost(HostServices *services)
{
    installed = services;
}

HostServices &theHost()
{
    if (!installed)
        throw HostError(QStringLiteral("The host application's services are not available."));
    return *installed;
}

} // namespace host
