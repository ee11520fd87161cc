/*
 * Keeps the published methods in a map by module and then by name, and builds the two-element
 * lists that enveloped replies travel in.
 */
#include "platform/rpc/ServerModules.h"

namespace rpc {

void ModuleRegistry::add(const contracts::MethodContract &contract, MethodHandler handler)
{
    // A second registration under the same names replaces the first. The map has no lock, so
    // registering must end before other threads look methods up.
    modules_[contract.module][contract.name] = {contract, std::move(handler)};
}

QStringList ModuleRegistry::missing(const contracts::ModuleContract &module) const
{
    QStringList names;
    for (const contracts::MethodContract &m : module.methods)
        if (!find(module.name, m.name))
            names << m.name;
    return names;
}

const MethodSpec *ModuleRegistry::find(const QString &module, const QString &method) const
{
    const auto m = modules_.constFind(module);
    if (m == modules_.constEnd())
        return nullptr;
    const auto f = m->constFind(method);
    return f == m->constEnd() ? nullptr : &*f;
}

QVariant successReply(const QVariant &payload)
{
    return QVariantList{true, payload};
}

QVariant failureReply(const QString &message)
{
    return QVariantList{false, message};
}

} // namespace rpc
