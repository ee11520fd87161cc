#include "ServerModules.h"

namespace rpc {

void ModuleRegistry::add(const QString &module, const QString &method, MethodSpec entry)
{
    modules_[module][method] = std::move(entry);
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
