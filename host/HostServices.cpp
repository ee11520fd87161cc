/*
 * Keeps the one host pointer that setHost replaces and theHost hands out; it is never deleted
 * here.
 */
#include "host/HostServices.h"

#include "host/HostError.h"

namespace host {

static HostServices *installed = nullptr;

void setHost(HostServices *services)
{
    installed = services;
}

HostServices &theHost()
{
    if (!installed)
        throw HostError(QStringLiteral("Os serviços da aplicação hospedeira não estão disponíveis."));
    return *installed;
}

} // namespace host
